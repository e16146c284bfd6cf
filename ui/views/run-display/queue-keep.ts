// Which loaded item a row of the current-item list stands for, so a finished preview's rows can be
// ticked and unticked like the matching list's.
import { effect } from "@preact/signals";
import { forEachInSlices } from "../../engine/index.ts";
import type { ContentItem } from "../../engine/index.ts";
import { store } from "../state/store.ts";

// The loaded items by the id the run names them with, one map per loaded list; made in slices
// behind a newly loaded history (`prepareQueueItems`), or at once when a row asks first.
const maps = new WeakMap<readonly ContentItem[], Map<string, ContentItem>>();

function mapOf(items: readonly ContentItem[]): Map<string, ContentItem> {
  let byRemoteId = maps.get(items);
  if (byRemoteId === undefined) {
    byRemoteId = new Map();
    for (const item of items) if (!byRemoteId.has(item.remoteId)) byRemoteId.set(item.remoteId, item);
    maps.set(items, byRemoteId);
  }
  return byRemoteId;
}

/** The loaded item a run's entry names, or undefined for an entry about the run itself. */
export function queueEntryItem(itemRemoteId: string | undefined): ContentItem | undefined {
  return itemRemoteId === undefined ? undefined : mapOf(store.items.value).get(itemRemoteId);
}

/**
 * Makes the map of `items` in slices of the page's thread, so the first finished preview's rows
 * find it made; a newer list (`cancelled()`) ends it, and a half-made map is never used.
 */
export async function prepareQueueItems(items: readonly ContentItem[], cancelled: () => boolean): Promise<void> {
  if (items.length === 0 || maps.has(items)) return;
  const byRemoteId = new Map<string, ContentItem>();
  await forEachInSlices(
    items,
    (item) => {
      if (!byRemoteId.has(item.remoteId)) byRemoteId.set(item.remoteId, item);
    },
    cancelled,
  );
  if (!cancelled() && !maps.has(items)) maps.set(items, byRemoteId);
}

/** From the page's start to its close: each newly loaded history gets its map made in slices. */
export function startQueueItemsWarmup(): () => void {
  let current = 0;
  const stopEffect = effect(() => {
    const items = store.items.value;
    const mine = (current += 1);
    // After the task that brought the list (its render) is done.
    setTimeout(() => void prepareQueueItems(items, () => mine !== current), 0);
  });
  return () => {
    current += 1;
    stopEffect();
  };
}
