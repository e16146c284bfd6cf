// The table of saved copies: service, item, action and the day the copy was made.
import type { ArchiveRecord } from "../../engine/index.ts";
import { itemLink } from "../../engine/index.ts";
import { dateLabel } from "../state/status-words.ts";
import { copyActionLabel, serviceLabel } from "../state/labels.ts";
import { itemExcerpt } from "../state/item-excerpt.ts";
import { RestoreButton } from "./RestoreButton.tsx";
import "./saved-copies.css";

/** One row per shown copy; `savedCount` decides the wording of the empty table. */
export function SavedCopiesTable({ records, savedCount }: { records: readonly ArchiveRecord[]; savedCount: number }) {
  return (
    <table class="saved-copies-table">
      <thead>
        <tr>
          <th scope="col">Service</th>
          <th scope="col">Item</th>
          <th scope="col">Action</th>
          <th scope="col">Saved</th>
        </tr>
      </thead>
      <tbody>
        {records.length === 0 ? (
          <tr>
            <td colSpan={4} class="saved-copies-empty">
              {savedCount === 0 ? "No saved copies yet." : "No saved copies match the current search."}
            </td>
          </tr>
        ) : (
          records.map((record) => (
            <tr key={record.id}>
              <td>
                <span class={`pill service-pill service-${record.item.service}`}>
                  {serviceLabel(record.item.service)}
                </span>
              </td>
              <td class="saved-copy-item">
                <strong>{record.item.title ? record.item.title : itemExcerpt(record.item, 140)}</strong>
                <span class="saved-copy-detail">{`${record.item.location} - ${itemExcerpt(record.item, 180)}`}</span>
                {itemLink(record.item) !== "" && (
                  <a class="saved-copy-link" href={itemLink(record.item)} target="_blank" rel="noopener noreferrer">
                    Open on Reddit
                  </a>
                )}
              </td>
              <td class="saved-copy-action">
                {copyActionLabel(record.action, record.item)}
                <RestoreButton record={record} />
              </td>
              <td class="saved-copy-date">{dateLabel(record.archivedAt)}</td>
            </tr>
          ))
        )}
      </tbody>
    </table>
  );
}
