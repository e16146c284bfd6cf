// "Put the original text back" from Saved Copies: runs the restore job through run control, as any
// run, then gives the editor its own job back once the run is over (finished, failed, stopped or
// paused: a paused run keeps its job in its own record).
import { computed, effect, signal } from "@preact/signals";
import { restoreJob } from "../../engine/index.ts";
import type { ArchiveRecord } from "../../engine/index.ts";
import { startCleanup, store } from "../state/store.ts";

/** Why a restore could not start, shown on Saved Copies. */
export const restoreNote = signal<string | undefined>(undefined);

const working = new Set(["planning", "running", "saving"]);

/** The loaded items by id, made once per loaded list, for the rows that offer a restore. */
export const loadedById = computed(() => new Map(store.items.value.map((item) => [item.id, item])));

/** Edits the copies' items back to the copies' text, as one live run, and shows it on Clean Up. */
export function putOriginalBack(copies: readonly ArchiveRecord[]): void {
  restoreNote.value = undefined;
  if (store.busy.value) {
    restoreNote.value = "A run is working or paused; finish or stop it before putting text back.";
    return;
  }
  const editorJob = store.job.value;
  store.job.value = restoreJob(copies, editorJob);
  store.activeView.value = "cleanup";
  startCleanup();
  let began = false;
  let stop: (() => void) | undefined;
  const giveBack = () => {
    stop?.();
    stop = undefined;
    store.job.value = editorJob;
  };
  stop = effect(() => {
    const phase = store.runStatus.value.phase;
    if (working.has(phase)) {
      began = true;
      return;
    }
    if (began) queueMicrotask(giveBack);
  });
  if (!began) {
    restoreNote.value = "The text could not be put back: the run did not start.";
    giveBack();
  }
}
