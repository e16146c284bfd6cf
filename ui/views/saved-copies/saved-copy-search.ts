// The live search of the Saved Copies screen.
import type { ArchiveRecord } from "../../engine/index.ts";
import { actionLabels, serviceLabel } from "../state/labels.ts";

/** The text a saved copy is found by: service, action, title, body and location, lower-cased. */
export function savedCopySearchText(record: ArchiveRecord): string {
  const item = record.item;
  return [serviceLabel(item.service), actionLabels[record.action] ?? "", item.title, item.body, item.location]
    .filter((part): part is string => typeof part === "string" && part !== "")
    .join(" ")
    .toLowerCase();
}

/** The saved copies whose search text holds the query (trimmed, any letter case); all for an empty query. */
export function searchSavedCopies(records: readonly ArchiveRecord[], query: string): ArchiveRecord[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [...records];
  return records.filter((record) => savedCopySearchText(record).includes(needle));
}
