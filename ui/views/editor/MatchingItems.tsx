import { computed } from "@preact/signals";
import type { Signal } from "@preact/signals";
import { ChevronLeft, ChevronRight } from "../kit/icons.tsx";
import { unreplaceableKind } from "../../engine/index.ts";
import type { CleanupAction, ContentItem, KeepReason } from "../../engine/index.ts";
import { emptyListText, planCount } from "../state/editor-values.ts";
import { KeepToggle } from "../kit/KeepToggle.tsx";
import { listRows } from "./list-rows.ts";
import { itemDateLabel } from "../state/filter-dates.ts";
import { countText } from "../state/labels.ts";
import { itemExcerpt } from "../state/item-excerpt.ts";
import { itemLink } from "./item-link.ts";
import {
  filterAccountId,
  filterContentType,
  filterFrom,
  filterKeyword,
  filterLocation,
  filterService,
  filterTo,
  jobAction,
} from "../state/job-fields.ts";
import { pageCount, pageRangeText, pageSize, shownPage } from "./pager.ts";

const rowVerbs: Record<CleanupAction, string> = {
  archive: "Save a copy of this ",
  delete: "Delete this ",
  editDelete: "Replace, then delete this ",
  edit: "Replace text in this ",
};

/** The page number of the list together with the settings it belongs to. */
export interface ListPage {
  key: string;
  index: number;
}

/** The settings whose change sends the list back to its first page. */
const listPageKey = computed(() =>
  JSON.stringify([
    jobAction.value,
    filterAccountId.value,
    filterContentType.value,
    filterFrom.value,
    filterTo.value,
    filterKeyword.value,
    filterLocation.value,
    filterService.value,
    planCount.value,
  ]),
);

/** The kind of a post the action would replace but Reddit never lets anyone edit. */
function unreplaceableOf(action: CleanupAction, item: ContentItem) {
  return action === "edit" || action === "editDelete" ? unreplaceableKind(item) : undefined;
}

/** "Replace, then delete this comment ", or for a post that cannot be replaced what happens instead. */
function rowVerb(action: CleanupAction, item: ContentItem): string {
  const kind = unreplaceableOf(action, item);
  if (kind === undefined) return `${rowVerbs[action]}${item.type} `;
  return action === "edit" ? `Leave this ${kind} post ` : `Delete without a replacement this ${kind} post `;
}

function ItemRow({ item, action, reason }: { item: ContentItem; action: CleanupAction; reason?: KeepReason }) {
  const replaced = reason === "replaced";
  const link = itemLink(item);
  const excerpt = `\u201c${itemExcerpt(item, 220)}\u201d`;
  // Links open in the person's browser (a new window is handed to it by the desktop shell).
  return (
    <li class={reason !== undefined ? "item-row with-tick held" : "item-row with-tick"}>
      <span class="item-date">{itemDateLabel(item.createdAt)}</span>
      <strong class="item-verb">
        {replaced ? `Already reads the replacement: ${item.type} ` : rowVerb(action, item)}
        {link ? (
          <a class="item-location" href={link} target="_blank" rel="noopener noreferrer" tabIndex={-1}>
            {item.location}
          </a>
        ) : (
          <span class="item-location">{item.location}</span>
        )}
        {replaced && <span class="held-label">Already replaced</span>}
        {reason === undefined && unreplaceableOf(action, item) !== undefined && (
          <span class="held-label">Cannot be replaced</span>
        )}
      </strong>
      {link ? (
        <a class="item-excerpt item-link" href={link} target="_blank" rel="noopener noreferrer" title="Open on Reddit">
          {excerpt}
        </a>
      ) : (
        <span class="item-excerpt">{excerpt}</span>
      )}
      {!replaced && <KeepToggle itemId={item.id} kept={reason !== undefined} />}
    </li>
  );
}

interface PagerProps {
  label: string;
  current: number;
  total: number;
  lastPage: number;
  go: (index: number) => void;
}

function Pager({ label, current, total, lastPage, go }: PagerProps) {
  return (
    <nav class="pager" aria-label={label}>
      <button type="button" class="icon-button" disabled={current === 0} onClick={() => go(current - 1)}>
        <ChevronLeft size={16} aria-hidden="true" />
        Previous
      </button>
      <span class="pager-text">{pageRangeText(current, total)}</span>
      <button type="button" class="icon-button" disabled={current >= lastPage} onClick={() => go(current + 1)}>
        Next
        <ChevronRight size={16} aria-hidden="true" />
      </button>
    </nav>
  );
}

/** The matching items, 25 to a page, with a pager when there are more. */
export function MatchingItems({ page }: { page: Signal<ListPage> }) {
  const rows = listRows.value;
  const total = rows.total;
  const key = listPageKey.value;
  const current = shownPage(page.value.key === key ? page.value.index : 0, total);
  const lastPage = pageCount(total) - 1;
  const go = (index: number) => (page.value = { key, index });
  const action = jobAction.value;
  return (
    <section class="matching-items">
      <div class="matching-head">
        <h2>Matching items</h2>
        {total > planCount.value && (
          // Rows kept by hand or already replaced stand in the list too: say so, so the counts add up.
          <span class="matching-split">{`${countText(planCount.value)} to clean, ${countText(total - planCount.value)} kept`}</span>
        )}
        {total > pageSize && (
          <Pager label="Matching items pagination" current={current} total={total} lastPage={lastPage} go={go} />
        )}
      </div>
      {total === 0 ? (
        <p class="empty-line">{emptyListText.value}</p>
      ) : (
        <ul class="item-list">
          {rows.slice(current * pageSize, (current + 1) * pageSize).map((row) => (
            <ItemRow key={row.item.id} item={row.item} action={action} reason={row.reason} />
          ))}
        </ul>
      )}
      {total > pageSize && (
        <div class="matching-foot">
          <Pager
            label="More pages of matching items"
            current={current}
            total={total}
            lastPage={lastPage}
            go={(index) => {
              go(index);
              // The page changes under the pointer: bring the new page's top into view.
              requestAnimationFrame(() =>
                document.querySelector(".matching-head")?.scrollIntoView?.({ block: "start" }),
              );
            }}
          />
        </div>
      )}
    </section>
  );
}
