// Getting the keyword search ready while the person looks: the lower-cased text of every loaded
// item is worked out in slices of the page's thread after the history arrives, so the first key
// typed in the keyword field finds it made instead of making 100,000 texts at once.

import { indexFor, searchTextOf } from "./item-index";
import type { ContentItem } from "./records";
import { SliceClock, nextTask } from "./page-turns";

/**
 * Works out the search text of each item of `items` in slices, after the page's current task (the
 * render that indexes the list). Stops early once `cancelled()` answers true, as when a newer list
 * takes the place of this one; what it made stays made.
 */
export async function prepareKeywordSearch(items: readonly ContentItem[], cancelled: () => boolean): Promise<void> {
  await nextTask();
  if (cancelled() || items.length === 0) return;
  const { entries } = indexFor(items);
  const clock = new SliceClock();
  for (const entry of entries) {
    searchTextOf(entry);
    if (clock.spent) {
      await clock.turn();
      if (cancelled()) return;
    }
  }
}
