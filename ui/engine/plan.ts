// Turning a cleanup job and the loaded items into a plan: the items a run visits, newest first,
// an estimate of its requests and warnings about risky settings; and the key that tells whether
// a finished preview still describes the plan on screen. Pure; rebuilt on every keystroke, so the
// work that does not depend on the keyword is remembered per loaded list (see item-index).

import { itemMatcher } from "./filters";
import type { IndexedItem, ItemIndex } from "./item-index";
import { baseSelection, carriesPlaceholder, hasUniqueIds, indexFor, keywordMatches } from "./item-index";
import type { CleanupJob, ContentItem } from "./records";
import { replacesText, savesCopies } from "./records";
import { containsLinkOrDomain, placeholderTest } from "./text";
import { newestFirstOrder } from "./time-order";

/** The exact work of a run: the job, the items in visiting order, the estimate and the warnings. */
export interface CleanupPlan {
  job: CleanupJob;
  /** One item per `id`, newest first. */
  items: ContentItem[];
  estimatedApiCalls: number;
  /** Zero to three warnings. */
  warnings: string[];
}

/** The shortest trimmed replacement text that draws no warning. */
export const minimumReplacementLength = 8;

interface Selection {
  items: ContentItem[];
  /** Plan items that already carry the placeholder (replace-then-delete only). */
  placeholders: number;
}

const sameTime = (a: number, b: number) => a === b || (Number.isNaN(a) && Number.isNaN(b));

// The usual case, every loaded item with its own id: an item in both lists is one object, so the
// join keeps it where it matched. The remembered selection is walked in list order to test the
// keyword and the placeholder, then emitted newest first; within one instant the matched items
// come before those only the placeholder brought in, as the join orders them.
function selectUnique(job: CleanupJob, index: ItemIndex): Selection {
  const keyword = (job.filters.keyword ?? "").trim().toLowerCase();
  const resumes = job.action === "editDelete";
  const isPlaceholder = placeholderTest(job.replacementText);
  const base = baseSelection(index, job.filters);
  const { entries, order, orderedTimes } = base;
  const matches = keyword === "" ? undefined : keywordMatches(base, keyword);

  // 1: matched by the keyword; 2: only the placeholder brings it in; 0: left out.
  const kinds = new Uint8Array(entries.length);
  const items = new Array<ContentItem>(entries.length);
  let placeholders = 0;
  for (let position = 0; position < entries.length; position += 1) {
    const entry = entries[position] as IndexedItem;
    items[position] = entry.item;
    const placeholder = resumes && carriesPlaceholder(entry, job.replacementText, isPlaceholder);
    if (matches === undefined || matches[position] === 1) kinds[position] = 1;
    else if (placeholder) kinds[position] = 2;
    if (placeholder) placeholders += 1;
  }

  const selected: ContentItem[] = [];
  let pending: ContentItem[] = [];
  for (let rank = 0; rank < order.length; rank += 1) {
    if (pending.length > 0 && !sameTime(orderedTimes[rank] as number, orderedTimes[rank - 1] as number)) {
      for (const item of pending) selected.push(item);
      pending = [];
    }
    const position = order[rank] as number;
    const kind = kinds[position];
    if (kind === 1) selected.push(items[position] as ContentItem);
    else if (kind === 2) pending.push(items[position] as ContentItem);
  }
  for (const item of pending) selected.push(item);
  return { items: selected, placeholders };
}

// Any list: the matched items, then the resumable ones, one item per id at its first position with
// the last object seen, ordered newest first.
function selectGeneral(job: CleanupJob, items: readonly ContentItem[]): Selection {
  const resumes = job.action === "editDelete";
  const isPlaceholder = placeholderTest(job.replacementText);
  const matcher = itemMatcher(job.filters);
  const matched: ContentItem[] = [];
  const resumable: ContentItem[] = [];
  if (job.filters.accountId !== "") {
    for (const item of items) {
      if (!matcher.matchesBase(item)) continue;
      if (matcher.matchesKeyword(item)) matched.push(item);
      if (resumes && isPlaceholder(item.body)) resumable.push(item);
    }
  }
  const positions = new Map<string, number>();
  const unique: ContentItem[] = [];
  for (const item of [...matched, ...resumable]) {
    const position = positions.get(item.id);
    if (position === undefined) {
      positions.set(item.id, unique.length);
      unique.push(item);
    } else {
      unique[position] = item;
    }
  }
  const times = new Float64Array(unique.length);
  unique.forEach((item, position) => (times[position] = matcher.baseMatchTime(item) ?? Number.NaN));
  const ordered = Array.from(newestFirstOrder(times), (position) => unique[position] as ContentItem);
  return { items: ordered, placeholders: resumes ? ordered.filter((item) => isPlaceholder(item.body)).length : 0 };
}

/**
 * The plan of a job over the loaded items. For `editDelete`, items of the job's account that
 * already carry the placeholder are included whatever the keyword says, so a replaced but not yet
 * deleted item is finished. Never fails; an empty list gives an empty plan. Rebuilds over the same
 * list object reuse what the previous build worked out, so pass the loaded list itself, not a copy.
 */
export function buildCleanupPlan(job: CleanupJob, items: readonly ContentItem[]): CleanupPlan {
  let selection: Selection = { items: [], placeholders: 0 };
  if (job.filters.accountId !== "") {
    const index = indexFor(items);
    selection = hasUniqueIds(index) ? selectUnique(job, index) : selectGeneral(job, items);
  }
  const planItems = selection.items;

  const warnings: string[] = [];
  if (!savesCopies(job)) {
    warnings.push("Saving a copy is off. Deleted or replaced content may not be recoverable.");
  }
  if (replacesText(job.action) && job.replacementText.trim().length < minimumReplacementLength) {
    warnings.push("Replacement text is very short; use a clear placeholder for auditability.");
  }
  if (replacesText(job.action) && containsLinkOrDomain(job.replacementText)) {
    warnings.push(
      "Replacement text includes a link or domain. Repeated branded comments can look like spam in some communities.",
    );
  }

  const count = planItems.length;
  let changeRequests = 0;
  if (job.action === "edit" || job.action === "delete") changeRequests = count;
  else if (job.action === "editDelete") changeRequests = 2 * count - selection.placeholders;
  const copyRequests = savesCopies(job) ? count : 0;

  return { job, items: planItems, estimatedApiCalls: changeRequests + copyRequests, warnings };
}

/**
 * A compact JSON key of the plan's settings and item ids in order. The job's `id` and `dryRun`
 * are left out, so a preview and a real run of the same settings share one key.
 */
export function makePlanKey(job: CleanupJob, items: readonly ContentItem[]): string {
  const filters = job.filters;
  const ids = new Array<string>(items.length);
  for (let position = 0; position < items.length; position += 1) ids[position] = (items[position] as ContentItem).id;
  return JSON.stringify({
    action: job.action,
    archiveFirst: job.archiveFirst,
    accountId: filters.accountId,
    service: filters.service,
    contentType: filters.contentType,
    from: filters.from,
    to: filters.to,
    locationIncludes: filters.locationIncludes ?? "",
    keyword: filters.keyword ?? "",
    replacementText: job.replacementText,
    items: ids,
  });
}
