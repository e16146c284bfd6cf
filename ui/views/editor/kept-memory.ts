// Remembers the items kept by hand across starts of Tidora. They live in the webview's local
// storage beside the paused run: they belong to the job being edited, which lives in the page, and
// they are needed before the first answer from the service. Only the ids are stored, a few bytes per
// item, so even every item of a large history fits well within the storage's limit. A failed write
// leaves the kept set as it is on screen and says so there.
import { computed, effect, signal } from "@preact/signals";
import { defaultStorage } from "../state/run/paused-run-record.ts";
import { onStoreReset, store } from "../state/store.ts";

/** The local-storage key of the kept ids, as `{ "ids": ["t1_…", …] }`. */
export const KEPT_ITEMS_KEY = "tidora.keptItems";

/** Set while the kept items could not be written, with the words shown by the "Kept" view. */
export const keptMemoryProblem = signal<string | undefined>(undefined);
onStoreReset(() => (keptMemoryProblem.value = undefined));

const noIds: readonly string[] = [];

/** The ids stored by an earlier start; nothing for a missing, unreadable or foreign value. */
export function readKeptIds(storage: Storage | undefined): string[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(KEPT_ITEMS_KEY) ?? "null");
    const ids = (parsed as { ids?: unknown } | null)?.ids;
    if (!Array.isArray(ids)) return [];
    return [...new Set(ids.filter((id): id is string => typeof id === "string" && id !== ""))];
  } catch {
    return [];
  }
}

/**
 * Puts the stored kept ids into the job when it has none of its own (a paused run restored later
 * brings its own), then writes the job's kept ids whenever they change. Returns the stop function.
 */
export function startKeptMemory(storage: Storage | undefined = defaultStorage()): () => void {
  const stored = readKeptIds(storage);
  const job = store.job.value;
  if (stored.length > 0 && (job.keep?.itemIds ?? []).length === 0)
    store.job.value = { ...job, keep: { ...job.keep, itemIds: stored } };
  let written = JSON.stringify(stored);
  // Every keystroke in the form makes a new job; the kept list itself changes far less often, and
  // the effect below runs only when it does.
  const keptIds = computed(() => store.job.value.keep?.itemIds ?? noIds);
  return effect(() => {
    const ids = keptIds.value;
    if (storage === undefined) return;
    const text = JSON.stringify(ids);
    if (text === written) return;
    try {
      if (text === "[]") storage.removeItem(KEPT_ITEMS_KEY);
      else storage.setItem(KEPT_ITEMS_KEY, `{"ids":${text}}`);
      written = text;
      keptMemoryProblem.value = undefined;
    } catch {
      keptMemoryProblem.value =
        "Tidora could not store this list (the page's storage is full), so after a restart these items are no longer kept. They stay kept until then.";
    }
  });
}
