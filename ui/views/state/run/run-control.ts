// Plugs run control into the page: at its start it offers the run left unfinished (from the service's
// run ledger, or a record of the earlier local-storage layout, which it moves there), installs
// Run, Pause and Stop behind the page's buttons and keeps storage and the shown run in step. Each
// start makes a fresh controller, and closing the page retires it, so nothing of an earlier page
// can write into a later one.
import { computed, effect, signal, untracked } from "@preact/signals";
import type { CleanupJob, ContentItem, RunProgress } from "../../../engine/index.ts";
import { registerRunControl, store } from "../store.ts";
import { defaultStorage } from "./paused-run-record.ts";
import { PausedRunStorage } from "./paused-run-storage.ts";
import { RunController } from "./run-controller.ts";
import { storeHost } from "./store-host.ts";
import { notifyPerson } from "./run-signals.ts";

/** True while the running job's progress could not be saved for a restart. */
export const progressUnsaved = signal(false);

let current: RunController | undefined;
const progressWatchers = new Set<(event: RunProgress) => void>();

/** Calls `watcher` with every progress event of the runs from now on; returns its undo. */
export function watchRunProgress(watcher: (event: RunProgress) => void): () => void {
  progressWatchers.add(watcher);
  return () => progressWatchers.delete(watcher);
}

/** Runs again the failed items of an ended run (see RunController.retryFailed). */
export function retryFailedItems(runId: number): Promise<void> {
  return current?.retryFailed(runId) ?? Promise.resolve();
}

/** Runs a job again over some items of run `runId` (see RunController.runAgain). */
export function runAgainOn(job: CleanupJob, items: ContentItem[], runId: number): Promise<void> {
  return current?.runAgain(job, items, runId) ?? Promise.resolve();
}

/**
 * Starts run control for a page; returns the function that retires it when the page closes. With
 * `ledger` on (the page itself), live runs are kept in the service's run ledger.
 */
export function startRunControl(storage?: Storage, ledger = false): () => void {
  const local = storage ?? defaultStorage();
  const records = new PausedRunStorage(local);
  const controller = new RunController(storeHost(), records, ledger, local);
  current = controller;
  progressUnsaved.value = false;
  controller.onUnsavedChange((unsaved) => (progressUnsaved.value = unsaved));
  controller.onProgressEvent = (event) => progressWatchers.forEach((watch) => watch(event));
  controller.onNeedsPerson = (reason) => notifyPerson("Tidora needs you to go on with the cleanup", reason);
  // The desktop shell calls this when the person quits during a live run (see ui/README.md).
  const quitHook = () => controller.pauseForQuit();
  (globalThis as { tidoraPauseForQuit?: () => Promise<void> }).tidoraPauseForQuit = quitHook;
  registerRunControl({
    run: () => controller.onRun(),
    pause: () => controller.onPause(),
    stop: () => controller.onStop(),
    accountChosen: (accountId) => controller.accountChosen(accountId),
  });
  const stored = records.read();
  if (ledger) {
    store.pausedRun.value = undefined;
    void controller.restore(stored);
  } else {
    store.pausedRun.value = stored;
  }

  const phase = computed(() => store.runStatus.value.phase);
  const mode = computed(() => store.runStatus.value.mode);
  const statusKey = computed(() => store.runStatus.value.planKey);
  const previewKey = computed(() => store.previewRun.value?.planKey);
  const stopSync = effect(() => {
    void store.pausedRun.value;
    void phase.value;
    untracked(() => controller.syncPausedRun());
  });
  const connected = computed(() => store.redditStatus.value?.connected === true);
  const stopSignIn = effect(() => {
    if (connected.value) untracked(() => controller.signInBack());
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
    stopSignIn();
    stopStale();
    controller.dispose();
    const global = globalThis as { tidoraPauseForQuit?: () => Promise<void> };
    if (global.tidoraPauseForQuit === quitHook) delete global.tidoraPauseForQuit;
  };
}

/** Run control of the page itself: local storage of the browser, live runs kept in the ledger. */
export function startPageRunControl(): () => void {
  return startRunControl(undefined, true);
}
