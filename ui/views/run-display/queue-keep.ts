// Which loaded item a row of the current-item list stands for, so a finished preview's rows can be
// ticked and unticked like the matching list's.
import { computed } from "@preact/signals";
import type { ContentItem } from "../../engine/index.ts";
import { store } from "../state/store.ts";

/** The loaded items by the id the run names them with; rebuilt only when the history changes. */
const itemsByRemoteId = computed(() => {
  const byRemoteId = new Map<string, ContentItem>();
  for (const item of store.items.value) if (!byRemoteId.has(item.remoteId)) byRemoteId.set(item.remoteId, item);
  return byRemoteId;
});

/** The loaded item a run's entry names, or undefined for an entry about the run itself. */
export function queueEntryItem(itemRemoteId: string | undefined): ContentItem | undefined {
  return itemRemoteId === undefined ? undefined : itemsByRemoteId.value.get(itemRemoteId);
}
