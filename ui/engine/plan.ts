// Turning a cleanup job and the loaded items into a plan: the items a run visits, newest first,
// an estimate of its requests and warnings about risky settings; and the key that tells whether
// a finished preview still describes the plan on screen. Pure; rebuilt on every keystroke, so the
// work that does not depend on the keyword is remembered per loaded list (see item-index).
// One file, a little over 300 lines: the fast selection over the item index and the general one
// must pick exactly the same items, and are easiest to keep in step side by side.

import { parseTime } from "./dates";
import { countByType, itemMatcher, sortNewestFirst } from "./filters";
import type { IndexedItem, ItemIndex } from "./item-index";
import { baseSelection, carriesPlaceholder, hasUniqueIds, indexFor, keywordMatches } from "./item-index";
import type { KeepReason, KeptCounts } from "./keep-rules";
import { hasKeepRules, keepTest, noneKept, savedThings, subredditKey } from "./keep-rules";
import type { CleanupJob, ContentItem, ContentType } from "./records";
import { isTraceType, replacesText, savesCopies } from "./records";
import { isUnchangeableVote } from "./traces";
import type { UnreplaceableCounts } from "./replaceability";
import { noUnreplaceable, unreplaceableKind, unreplaceableTotal } from "./replaceability";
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
  /** Items the filters select that the keep rules hold back, per reason (always set by buildCleanupPlan). */
  kept?: KeptCounts;
  /**
   * The held-back items a person decides on row by row, newest first: those kept by hand, and
   * those a replace-only job leaves alone because their text already reads a replacement.
   */
  heldBack?: HeldItem[];
  /** How many of `items` are of each type (set by buildCleanupPlan, which counts as it selects). */
  typeCounts?: Record<ContentType, number>;
  /**
   * Posts the filters select whose text Reddit never lets anyone replace, per kind (for jobs that
   * replace text). In `items` unless a Replace + delete job chose to leave them (`job.unreplaceable`).
   */
  unreplaceable?: UnreplaceableCounts;
  /**
   * Votes among `items` on archived posts and comments: Reddit never lets anyone change them, so a
   * run skips them with that reason and sends nothing (set by buildCleanupPlan for vote plans).
   */
  archivedVotes?: number;
}

/** An item the filters select that a plan leaves out, with the reason. */
export interface HeldItem {
  item: ContentItem;
  reason: KeepReason;
}

/** The shortest trimmed replacement text that draws no warning. */
export const minimumReplacementLength = 8;

interface Selection {
  items: ContentItem[];
  typeCounts: Record<ContentType, number>;
  /** Plan items that already carry the placeholder (replace-then-delete only). */
  placeholders: number;
  kept: KeptCounts;
  heldBack: HeldItem[];
}

// Reasons as small numbers for the per-item array of the fast path; 0 is "not kept".
const reasonCodes: KeepReason[] = [
  "hand",
  "saved",
  "gilded",
  "distinguished",
  "subreddit",
  "score",
  "age",
  "upvote",
  "replaced",
];

const sameTime = (a: number, b: number) => a === b || (Number.isNaN(a) && Number.isNaN(b));

// The usual case, every loaded item with its own id: an item in both lists is one object, so the
// join keeps it where it matched. The remembered selection is walked in list order to test the
// keyword and the placeholder, then emitted newest first; within one instant the matched items
// come before those only the placeholder brought in, as the join orders them.
// The keep rules are asked in the same walk, with the remembered time and placeholder test; a kept
// item is left out and its reason noted, so the held-back rows come out newest first as well.
function selectUnique(job: CleanupJob, index: ItemIndex, now: number, saved?: ReadonlySet<string>): Selection {
  const keyword = (job.filters.keyword ?? "").trim().toLowerCase();
  // Traces carry no text of the person's: the placeholder rules never reach them.
  const writes = !isTraceType(job.filters.contentType);
  const resumes = writes && job.action === "editDelete";
  const replaceOnly = writes && job.action === "edit";
  const isPlaceholder = placeholderTest(job.replacementText);
  const keeps = keepTest(job.keep, now, saved);
  const base = baseSelection(index, job.filters);
  const { entries, order, orderedTimes } = base;
  const kept = noneKept();
  const matches = keyword === "" ? undefined : keywordMatches(base, keyword);

  // 1: matched by the keyword; 2: only the placeholder brings it in; 0: left out.
  const kinds = new Uint8Array(entries.length);
  // 1 + the reason's position in reasonCodes for kept items; only made when something can be kept.
  const reasons = keeps !== undefined || replaceOnly ? new Uint8Array(entries.length) : undefined;
  let placeholders = 0;
  let chosen = 0;
  let heldCount = 0;
  for (let position = 0; position < entries.length; position += 1) {
    const entry = entries[position] as IndexedItem;
    const placeholder = resumes && carriesPlaceholder(entry, job.replacementText, isPlaceholder);
    if (matches === undefined || matches[position] === 1) kinds[position] = 1;
    else if (placeholder) kinds[position] = 2;
    else continue;
    if (reasons !== undefined) {
      let reason = keeps?.(entry.item, entry.time);
      if (reason === undefined && replaceOnly && carriesPlaceholder(entry, job.replacementText, isPlaceholder))
        reason = "replaced";
      if (reason !== undefined) {
        kinds[position] = 0;
        reasons[position] = 1 + reasonCodes.indexOf(reason);
        kept[reason] += 1;
        if (reason === "hand" || reason === "replaced") heldCount += 1;
        continue;
      }
    }
    chosen += 1;
    if (placeholder) placeholders += 1;
  }

  // Sized exactly: the plan's list lives as long as the plan, and a keystroke makes a new one.
  const selected = new Array<ContentItem>(chosen);
  const heldBack = new Array<HeldItem>(heldCount);
  let post = 0;
  let comment = 0;
  let message = 0;
  let filled = 0;
  let heldFilled = 0;
  // Positions of placeholder-only entries of the current instant, emitted after its matches.
  let pending: number[] = [];
  const emit = (position: number) => {
    const entry = entries[position] as IndexedItem;
    selected[filled] = entry.item;
    filled += 1;
    if (entry.type === "comment") comment += 1;
    else if (entry.type === "post") post += 1;
    else if (entry.type === "message") message += 1;
  };
  for (let rank = 0; rank < order.length; rank += 1) {
    if (pending.length > 0 && !sameTime(orderedTimes[rank] as number, orderedTimes[rank - 1] as number)) {
      for (const position of pending) emit(position);
      pending = [];
    }
    const position = order[rank] as number;
    const kind = kinds[position];
    if (kind === 1) emit(position);
    else if (kind === 2) pending.push(position);
    else if (reasons !== undefined && reasons[position] !== 0) {
      const reason = reasonCodes[(reasons[position] as number) - 1] as KeepReason;
      if (reason === "hand" || reason === "replaced") {
        heldBack[heldFilled] = { item: (entries[position] as IndexedItem).item, reason };
        heldFilled += 1;
      }
    }
  }
  for (const position of pending) emit(position);
  return { items: selected, typeCounts: { post, comment, message }, placeholders, kept, heldBack };
}

// Any list: the matched items, then the resumable ones, one item per id at its first position with
// the last object seen, ordered newest first.
function selectGeneral(
  job: CleanupJob,
  items: readonly ContentItem[],
  now: number,
  saved?: ReadonlySet<string>,
): Selection {
  const resumes = !isTraceType(job.filters.contentType) && job.action === "editDelete";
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
  return holdBack(job, ordered, now, isPlaceholder, saved);
}

// The keep rules applied to selected items in their order. A replace-only job also holds back items
// whose text already reads a replacement, so they are not replaced (and copied) again.
function holdBack(
  job: CleanupJob,
  ordered: ContentItem[],
  now: number,
  isPlaceholder: (body: string) => boolean,
  saved?: ReadonlySet<string>,
): Selection {
  const keeps = keepTest(job.keep, now, saved);
  const writes = !isTraceType(job.filters.contentType);
  const resumes = writes && job.action === "editDelete";
  const replaceOnly = writes && job.action === "edit";
  const kept = noneKept();
  const heldBack: HeldItem[] = [];
  const remaining: ContentItem[] = [];
  let placeholders = 0;
  for (const item of ordered) {
    let reason = keeps?.(item, parseTime(item.createdAt));
    if (reason === undefined && replaceOnly && isPlaceholder(item.body)) reason = "replaced";
    if (reason === undefined) {
      remaining.push(item);
      if (resumes && isPlaceholder(item.body)) placeholders += 1;
      continue;
    }
    kept[reason] += 1;
    if (reason === "hand" || reason === "replaced") heldBack.push({ item, reason });
  }
  return { items: remaining, typeCounts: countByType(remaining), placeholders, kept, heldBack };
}

/**
 * The plan of a job over the loaded items. For `editDelete`, items of the job's account that
 * already carry the placeholder are included whatever the keyword says, so a replaced but not yet
 * deleted item is finished. Never fails; an empty list gives an empty plan. Rebuilds over the same
 * list object reuse what the previous build worked out, so pass the loaded list itself, not a copy.
 */
export function buildCleanupPlan(
  job: CleanupJob,
  items: readonly ContentItem[],
  now: number = Date.now(),
): CleanupPlan {
  if (job.restoreTexts !== undefined) return restorePlan(job, items);
  let selection: Selection = {
    items: [],
    typeCounts: { post: 0, comment: 0, message: 0 },
    placeholders: 0,
    kept: noneKept(),
    heldBack: [],
  };
  if (job.filters.accountId !== "") {
    const index = indexFor(items);
    const saved = job.keep?.keepSaved === true ? savedThings(items) : undefined;
    selection = hasUniqueIds(index) ? selectUnique(job, index, now, saved) : selectGeneral(job, items, now, saved);
  }
  // A plan of traces undoes each one (clears the vote, unsaves, unhides), whatever the action says.
  if (isTraceType(job.filters.contentType)) return tracePlan(job, selection);
  let planItems = selection.items;
  let typeCounts = selection.typeCounts;
  const unreplaceable = noUnreplaceable();
  if (replacesText(job.action) && job.restoreTexts === undefined) {
    for (const item of planItems) {
      const kind = unreplaceableKind(item);
      if (kind !== undefined) unreplaceable[kind] += 1;
    }
  }
  const unreplaceableCount = unreplaceableTotal(unreplaceable);
  const leaves = job.action === "editDelete" && job.unreplaceable === "leave" && unreplaceableCount > 0;
  if (leaves) {
    planItems = planItems.filter((item) => unreplaceableKind(item) === undefined);
    typeCounts = countByType(planItems);
  }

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

  // A post that cannot be replaced costs its delete alone in a Replace + delete run, and nothing in
  // a Replace-only run (no copy either: nothing of it changes).
  const count = planItems.length;
  const unchanged = job.action === "edit" ? unreplaceableCount : 0;
  const deleteOnly = job.action === "editDelete" && !leaves ? unreplaceableCount : 0;
  let changeRequests = 0;
  if (job.action === "edit") changeRequests = count - unchanged;
  else if (job.action === "delete") changeRequests = count;
  else if (job.action === "editDelete") changeRequests = 2 * count - selection.placeholders - deleteOnly;
  const copyRequests = savesCopies(job) ? count - unchanged : 0;

  return {
    job,
    items: planItems,
    estimatedApiCalls: changeRequests + copyRequests,
    warnings,
    kept: selection.kept,
    heldBack: selection.heldBack,
    typeCounts,
    unreplaceable,
  };
}

// The plan of one trace kind: a request per trace (and a copy first when the job saves copies),
// none for a vote Reddit will not let anyone change, which the plan names beforehand.
function tracePlan(job: CleanupJob, selection: Selection): CleanupPlan {
  const items = selection.items;
  let archivedVotes = 0;
  for (const item of items) if (isUnchangeableVote(item)) archivedVotes += 1;
  const changing = items.length - archivedVotes;
  const warnings: string[] = [];
  if (archivedVotes > 0) {
    warnings.push(
      `${archivedVotes.toLocaleString("en-US")} ${archivedVotes === 1 ? "vote is" : "votes are"} on archived posts or comments: Reddit does not let anyone change those votes, so the run skips them.`,
    );
  }
  return {
    job,
    items,
    estimatedApiCalls: changing + (savesCopies(job) ? changing : 0),
    warnings,
    kept: selection.kept,
    heldBack: selection.heldBack,
    typeCounts: selection.typeCounts,
    unreplaceable: noUnreplaceable(),
    archivedVotes,
  };
}

// A restore's plan: exactly the named items that are loaded and not deleted (the last object of an
// id), newest first; each costs its edit, and a copy when the job saves copies.
function restorePlan(job: CleanupJob, items: readonly ContentItem[]): CleanupPlan {
  const texts = job.restoreTexts ?? {};
  const byId = new Map<string, ContentItem>();
  for (const item of items) {
    if (Object.prototype.hasOwnProperty.call(texts, item.id)) byId.set(item.id, item);
  }
  const chosen = sortNewestFirst([...byId.values()].filter((item) => item.deleted !== true));
  const perItem = savesCopies(job) ? 2 : 1;
  return {
    job,
    items: chosen,
    estimatedApiCalls: perItem * chosen.length,
    warnings: [],
    kept: noneKept(),
    heldBack: [],
    typeCounts: countByType(chosen),
  };
}

/**
 * A compact JSON key of the plan's settings and item ids in order. The job's `id` and `dryRun`
 * are left out, so a preview and a real run of the same settings share one key.
 */
export function makePlanKey(job: CleanupJob, items: readonly ContentItem[]): string {
  const filters = job.filters;
  const ids = new Array<string>(items.length);
  for (let position = 0; position < items.length; position += 1) ids[position] = (items[position] as ContentItem).id;
  const key: Record<string, unknown> = {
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
  };
  // Members that older jobs lack join the key only when set, so keys of stored runs stay valid.
  if (job.varyText === true) key.varyText = true;
  if (job.restoreTexts !== undefined) key.restore = true;
  if (job.action === "editDelete" && job.unreplaceable === "leave") key.unreplaceable = "leave";
  if (hasKeepRules(job.keep)) {
    const keep = job.keep ?? {};
    key.keep = {
      includeSubreddits: (keep.includeSubreddits ?? []).map(subredditKey).sort(),
      excludeSubreddits: (keep.excludeSubreddits ?? []).map(subredditKey).sort(),
      minScore: keep.minScore ?? null,
      olderThanDays: keep.olderThanDays ?? null,
      itemIds: [...(keep.itemIds ?? [])].sort(),
    };
    // Rules that came later join only when set, so keys of stored runs stay valid.
    for (const rule of ["keepSaved", "keepGilded", "keepDistinguished", "keepUpvotes"] as const) {
      if (keep[rule] === true) (key.keep as Record<string, unknown>)[rule] = true;
    }
  }
  return JSON.stringify(key);
}
