// Choosing the items a job's filters select, ordering them and counting them. Pure: the
// arguments are never changed, and matching items are returned as the same objects.

import { normalizeAccountId } from "./accounts";
import { dayEndTime, dayStartTime, itemTime } from "./dates";
import type { CleanupFilters, ContentItem, ContentType } from "./records";

/** Options of `filterItems`. */
export interface FilterOptions {
  /** Leave the keyword out (used to find items that already carry the placeholder). */
  ignoreKeyword?: boolean;
}

/**
 * The items that match the filters, in input order, as the same objects. Empty account id selects
 * nothing; deleted items never match; day bounds are inclusive local days; an unreadable item time
 * or bound excludes nothing; location and keyword match anywhere, without regard to case.
 */
export function filterItems(
  items: readonly ContentItem[],
  filters: CleanupFilters,
  options: FilterOptions = {},
): ContentItem[] {
  if (filters.accountId === "") return [];
  const keyword = options.ignoreKeyword === true ? "" : (filters.keyword ?? "").trim().toLowerCase();
  const location = (filters.locationIncludes ?? "").trim().toLowerCase();
  const lower = filters.from !== "" ? dayStartTime(filters.from) : Number.NaN;
  const upper = filters.to !== "" ? dayEndTime(filters.to) : Number.NaN;
  const hasLower = !Number.isNaN(lower);
  const hasUpper = !Number.isNaN(upper);
  const wantedAccount = filters.accountId;
  const wantedNormalized = normalizeAccountId(wantedAccount);
  // Loaded lists hold few distinct account ids, so each is normalised once per call.
  const accountMatches = new Map<string, boolean>();
  const matchesAccount = (accountId: string): boolean => {
    if (accountId === wantedAccount) return true;
    if (accountId === "") return false;
    let known = accountMatches.get(accountId);
    if (known === undefined) {
      known = normalizeAccountId(accountId) === wantedNormalized;
      accountMatches.set(accountId, known);
    }
    return known;
  };

  const matched: ContentItem[] = [];
  for (const item of items) {
    if (item.service !== filters.service) continue;
    if (!matchesAccount(item.accountId)) continue;
    if (item.deleted === true) continue;
    if (filters.contentType !== "all" && item.type !== filters.contentType) continue;
    if (hasLower || hasUpper) {
      const time = itemTime(item);
      if (!Number.isNaN(time) && ((hasLower && time < lower) || (hasUpper && time > upper))) continue;
    }
    if (location !== "" && !item.location.toLowerCase().includes(location)) continue;
    if (keyword !== "" && !`${item.title ?? ""} ${item.body}`.toLowerCase().includes(keyword)) continue;
    matched.push(item);
  }
  return matched;
}

/**
 * A new list, latest `createdAt` first; equal times keep their order, and items whose time cannot
 * be read come last in their original order.
 */
export function sortNewestFirst(items: readonly ContentItem[]): ContentItem[] {
  const times = new Float64Array(items.length);
  const order: number[] = new Array<number>(items.length);
  for (let index = 0; index < items.length; index += 1) {
    const time = itemTime(items[index] as ContentItem);
    times[index] = Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
    order[index] = index;
  }
  order.sort((a, b) => (times[b] as number) - (times[a] as number) || a - b);
  return order.map((index) => items[index] as ContentItem);
}

/** Item counts per type; every type is present, zero when there is no such item. */
export function countByType(items: readonly ContentItem[]): Record<ContentType, number> {
  const counts: Record<ContentType, number> = { post: 0, comment: 0, message: 0 };
  for (const item of items) {
    if (item.type in counts) counts[item.type] += 1;
  }
  return counts;
}
