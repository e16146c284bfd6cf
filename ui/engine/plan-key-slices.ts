// A plan's key worked out in slices of the page's thread: the key names every item of the plan, and
// at tens of thousands of items writing it in one go holds the page for a noticeable stretch.

import { forEachInSlices } from "./page-turns";
import { makePlanKey } from "./plan";
import type { CleanupJob, ContentItem } from "./records";

/**
 * The same text as `makePlanKey(job, items)`, with the items' part written in slices; undefined
 * when `cancelled()` answered true on the way (a newer plan took this one's place).
 */
export async function makePlanKeyInSlices(
  job: CleanupJob,
  items: readonly ContentItem[],
  cancelled: () => boolean,
): Promise<string | undefined> {
  const ids: string[] = [];
  await forEachInSlices(items, (item) => ids.push(JSON.stringify(item.id)), cancelled);
  if (cancelled()) return undefined;
  // The key of no items names them as `"items":[]`; every text before it is a JSON string, in
  // which a quote is always escaped, so the first such member is the items'.
  const empty = makePlanKey(job, []);
  const at = empty.indexOf('"items":[]');
  return `${empty.slice(0, at)}"items":[${ids.join(",")}]${empty.slice(at + '"items":[]'.length)}`;
}
