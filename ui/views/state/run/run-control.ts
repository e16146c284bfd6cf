// Plugs run control into the page: at its start it offers the run left unfinished (from the service's
// run ledger, or a record of the earlier local-storage forms, which it moves there), installs
// Run, Pause and Stop behind the page's buttons and keeps the shown run in step. Each
// start makes a fresh controller, and closing the page retires it, so nothing of an earlier page
// can write into a later one.
import { computed, effect, untracked } from "@preact/signals";
import type { CleanupJob, ContentItem, RunProgress } from "../../../engine/index.ts";
import { registerRunControl, store } from "../store.ts";
import { defaultStorage } from "./paused-run-record.ts";
import { EarlierRecord } from "./earlier-record.ts";
import { RunController } from "./run-controller.ts";
import { storeHost } from "./store-host.ts";
import { notifyPerson } from "./run-signals.ts";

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
 * Starts run control for a page over `storage` (the browser's local storage by default); returns
 * the function that retires it when the page closes. Every run is kept in the service's run ledger.
 */
export function startRunControl(storage?: Storage): () => void {
  const local = storage ?? defaultStorage();
  const controller = new RunController(storeHost(), new EarlierRecord(local), local);
  current = controller;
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
  store.pausedRun.value = undefined;
  void controller.restore();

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

/** Run control of the page itself, over the browser's local storage. */
export function startPageRunControl(): () => void {
  return startRunControl();
}
