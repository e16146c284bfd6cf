// Plugs run control into the page: at start it reads the paused run from local storage, installs
// Run, Pause and Stop behind the frame's buttons and keeps storage and the shown run in step. Each
// start makes a fresh controller, and closing the page retires it, so nothing of an earlier page
// can write into a later one.
import { computed, effect, signal, untracked } from "@preact/signals";
import { registerPageStart, registerRunControl, store } from "../frame/store.ts";
import { defaultStorage } from "./paused-run-record.ts";
import { PausedRunStorage } from "./paused-run-storage.ts";
import { RunController } from "./run-controller.ts";
import { storeHost } from "./store-host.ts";

/** True while the running job's progress could not be saved for a restart. */
export const progressUnsaved = signal(false);

/** Starts run control for a page; returns the function that retires it when the page closes. */
export function startRunControl(storage?: Storage): () => void {
  const records = new PausedRunStorage(storage ?? defaultStorage());
  const controller = new RunController(storeHost(), records);
  progressUnsaved.value = false;
  controller.onUnsavedChange((unsaved) => (progressUnsaved.value = unsaved));
  registerRunControl({
    run: () => controller.onRun(),
    pause: () => controller.onPause(),
    stop: () => controller.onStop(),
  });
  store.pausedRun.value = records.read();

  const phase = computed(() => store.runStatus.value.phase);
  const mode = computed(() => store.runStatus.value.mode);
  const statusKey = computed(() => store.runStatus.value.planKey);
  const previewKey = computed(() => store.previewRun.value?.planKey);
  const stopSync = effect(() => {
    void store.pausedRun.value;
    void phase.value;
    untracked(() => controller.syncPausedRun());
  });
  const stopStale = effect(() => {
    // Only a finished or failed run can go stale; reading the plan key otherwise would rebuild it
    // on every keystroke.
    if (phase.value !== "done" && phase.value !== "error") return;
    void mode.value;
    void statusKey.value;
    void store.planKey.value;
    void previewKey.value;
    untracked(() => controller.clearStaleResult());
  });
  return () => {
    stopSync();
    stopStale();
    controller.dispose();
  };
}

registerPageStart(() => startRunControl(), 0);
