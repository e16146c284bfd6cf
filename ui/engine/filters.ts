// Choosing the items a job's filters select, ordering them and counting them. Pure: the
// arguments are never changed, and matching items are returned as the same objects.

import { normalizeAccountId } from "./accounts";
import { dayEndTime, dayStartTime, itemTime, parseTime } from "./dates";
import type { CleanupFilters, ContentItem, ContentType } from "./records";
import { isTraceType } from "./records";
import { newestFirstOrder } from "./time-order";

/** Options of `filterItems`. */
export interface FilterOptions {
  /** Leave the keyword out (used to find items that already carry the placeholder). */
  ignoreKeyword?: boolean;
  /** Let `all` take the traces too (votes, saved, hidden): for loading, never for a plan. */
  withTraces?: boolean;
}

/** The members of an item that every rule but the keyword reads. */
export type BaseFields = Pick<ContentItem, "service" | "accountId" | "deleted" | "type" | "location" | "createdAt">;

/** The filter split in two: every rule but the keyword, and the keyword alone. */
export interface ItemMatcher {
  /** Service, account, not deleted, content type, day bounds and location. */
  matchesBase(item: ContentItem): boolean;
  /**
   * Like `matchesBase`, but gives the item's time (NaN when unreadable) when it matches and
   * undefined when it does not, so that callers who sort need not read the time again.
   */
  baseMatchTime(item: ContentItem): number | undefined;
  /** `matchesBase` for an item's filter members with its time already read (NaN when unreadable). */
  matchesBaseFields(fields: BaseFields, time: number): boolean;
  /** The keyword in title or body; true when there is no keyword. */
  matchesKeyword(item: ContentItem): boolean;
}

/**
 * The filter rules prepared once for many items. Empty account id matches nothing; deleted items
 * never match; day bounds are inclusive local days; an unreadable item time or bound excludes
 * nothing; location and keyword (trimmed, one needle) match anywhere without regard to case.
 */
export function itemMatcher(filters: CleanupFilters, options: FilterOptions = {}): ItemMatcher {
  const keyword = options.ignoreKeyword === true ? "" : (filters.keyword ?? "").trim().toLowerCase();
  const location = (filters.locationIncludes ?? "").trim().toLowerCase();
  const lower = filters.from !== "" ? dayStartTime(filters.from) : Number.NaN;
  const upper = filters.to !== "" ? dayEndTime(filters.to) : Number.NaN;
  const hasLower = !Number.isNaN(lower);
  const hasUpper = !Number.isNaN(upper);
  const wantedAccount = filters.accountId;
  const allTakesTraces = options.withTraces === true;
  const wantedNormalized = normalizeAccountId(wantedAccount);
  // Loaded lists hold few distinct account ids and locations, so each is worked out once.
  const accountMatches = new Map<string, boolean>();
  const locationMatches = new Map<string, boolean>();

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
  const matchesLocation = (itemLocation: string): boolean => {
    let known = locationMatches.get(itemLocation);
    if (known === undefined) {
      known = itemLocation.toLowerCase().includes(location);
      locationMatches.set(itemLocation, known);
    }
    return known;
  };

  // Every rule but the keyword. The time is read only when a day bound needs it, unless the
  // caller gives it or asks for it; the result is the time (NaN when unknown or unreadable) when
  // the item matches, undefined when it does not.
  const check = (fields: BaseFields, time: number | undefined): number | undefined => {
    if (wantedAccount === "") return undefined;
    if (fields.service !== filters.service) return undefined;
    if (!matchesAccount(fields.accountId)) return undefined;
    if (fields.deleted === true) return undefined;
    if (filters.contentType === "all") {
      // What a person wrote and what they left on other people's things never meet in one plan.
      if (!allTakesTraces && isTraceType(fields.type)) return undefined;
    } else if (fields.type !== filters.contentType) return undefined;
    const known = time ?? (hasLower || hasUpper ? parseTime(fields.createdAt) : Number.NaN);
    if (!Number.isNaN(known) && ((hasLower && known < lower) || (hasUpper && known > upper))) return undefined;
    if (location !== "" && !matchesLocation(fields.location)) return undefined;
    return known;
  };

  return {
    matchesBase(item) {
      return check(item, undefined) !== undefined;
    },
    baseMatchTime(item) {
      return check(item, itemTime(item));
    },
    matchesBaseFields(fields, time) {
      return check(fields, time) !== undefined;
    },
    matchesKeyword(item) {
      return keyword === "" || `${item.title ?? ""} ${item.body}`.toLowerCase().includes(keyword);
    },
  };
}

/**
 * The items that match the filters, in input order, as the same objects. An empty account id
 * selects nothing; `ignoreKeyword` leaves the keyword out.
 */
export function filterItems(
  items: readonly ContentItem[],
  filters: CleanupFilters,
  options: FilterOptions = {},
): ContentItem[] {
  if (filters.accountId === "") return [];
  const matcher = itemMatcher(filters, options);
  const matched: ContentItem[] = [];
  for (const item of items) {
    if (matcher.matchesBase(item) && matcher.matchesKeyword(item)) matched.push(item);
  }
  return matched;
}

/**
 * A new list, latest `createdAt` first; equal times keep their order, and items whose time cannot
 * be read come last in their original order.
 */
export function sortNewestFirst(items: readonly ContentItem[]): ContentItem[] {
  const times = new Float64Array(items.length);
  for (let index = 0; index < items.length; index += 1) times[index] = itemTime(items[index] as ContentItem);
  return Array.from(newestFirstOrder(times), (index) => items[index] as ContentItem);
}

/** Item counts per type the person wrote; every type is present, zero when there is none. Traces are not counted. */
export function countByType(items: readonly ContentItem[]): Record<ContentType, number> {
  const counts: Record<ContentType, number> = { post: 0, comment: 0, message: 0 };
  for (const item of items) {
    if (item.type === "post" || item.type === "comment" || item.type === "message") counts[item.type] += 1;
  }
  return counts;
}
