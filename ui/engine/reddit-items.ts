// The Reddit items a cleanup can work on: what the service loaded, kept to those the filters match
// for the account the load was for. The service answers every item it found; the matching is the
// engine's own filter code, here, so that the calls to the service stay plain requests.

import { filterItems } from "./filters";
import { readRedditItemsInParts } from "./api-client/endpoints";
import type { HistoryLoadProgress } from "./api-client/endpoints";
import type { RedditItemsResponse } from "./api-client/types";
import type { CleanupFilters, ContentItem } from "./records";

/**
 * The answer's items that match the filters, for the account the answer names (its `account.id`,
 * else `accountId`, else the filters' own).
 */
export function matchingItemsOf(answer: RedditItemsResponse, filters: CleanupFilters): ContentItem[] {
  const accountId = answer.account?.id || answer.accountId || filters.accountId;
  return filterItems(answer.items, { ...filters, accountId }, { withTraces: true });
}

/**
 * The whole history, read in parts while the service loads it, kept to the items that match the
 * filters. `onPart` is called with each part's matching items (a part's account is its first
 * item's) as soon as it arrives, and once more when the load is done. Resolves to the load's answer
 * with every matching item; throws the load's error.
 */
export async function fetchRedditItemsInParts(
  filters: CleanupFilters,
  onPart: (items: ContentItem[], progress: HistoryLoadProgress) => void,
): Promise<RedditItemsResponse> {
  const items: ContentItem[] = [];
  const read = await readRedditItemsInParts(
    filters.contentType,
    (part) => {
      const accountId = part.items[0]?.accountId ?? filters.accountId;
      const fresh = filterItems(part.items, { ...filters, accountId }, { withTraces: true });
      for (const item of fresh) items.push(item);
      if (fresh.length > 0 || part.done) onPart(fresh, { loaded: part.loaded ?? items.length, pages: part.pages ?? 0 });
    },
    filters.accountId,
  );
  if (!read.inParts) return { ...read.answer, items: matchingItemsOf(read.answer, filters) };
  return { ...read.answer, items };
}
