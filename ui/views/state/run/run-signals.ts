// What a run tells the person who is not looking at it: the page's title follows its progress
// ("Tidora · 2,424 of 7,271"), which the desktop shell shows as the window's title; a desktop
// notification when a live run finishes, starts waiting by itself, or needs the person; and, while
// a live run works, the service's word on Reddit's pace and waits kept current (rate-window.ts), so
// the run box can name a wait Reddit asked for even while no view shows the run.
import { effect } from "@preact/signals";
import { redditWaitUntil, watchRateWindow } from "../rate-window.ts";
import { store } from "../store.ts";
import { isWorkingPhase } from "../run-types.ts";
import type { RunResult, RunStatus } from "../run-types.ts";
import type { CleanupAction } from "../../../engine/index.ts";

export { redditWaitUntil };

const count = (n: number) => n.toLocaleString("en-US");

/** The page's title for a run status: its progress while a live run works or is paused. */
export function runTitle(status: RunStatus): string {
  if (status.mode !== "apply" || status.total <= 0) return "Tidora";
  const progress = `${count(Math.min(status.completed, status.total))} of ${count(status.total)}`;
  if (isWorkingPhase(status.phase)) return `Tidora · ${progress}`;
  if (status.phase === "paused") return `Tidora · Paused · ${progress}`;
  return "Tidora";
}

/** "696 replaced and deleted, 1 skipped.": a finished live run's counts in a sentence. */
export function resultWords(result: RunResult, action: CleanupAction): string {
  const parts: string[] = [];
  if (action === "editDelete") parts.push(`${count(result.deleted)} replaced and deleted`);
  else {
    if (result.replaced > 0 || action === "edit") parts.push(`${count(result.replaced)} replaced`);
    if (result.deleted > 0 || action === "delete") parts.push(`${count(result.deleted)} deleted`);
    if (action === "archive") parts.push(`${count(result.saved)} saved`);
  }
  if (result.skipped > 0) parts.push(`${count(result.skipped)} skipped`);
  if (result.failed > 0) parts.push(`${count(result.failed)} failed`);
  return `${parts.join(", ")}.`;
}

/** Shows a desktop notification when the page may; says nothing when it may not. */
export function notifyPerson(title: string, body: string): void {
  if (typeof Notification === "undefined" || Notification.permission !== "granted") return;
  try {
    new Notification(title, { body, tag: "tidora-run" });
  } catch {
    // A page that may not show notifications after all: the run box says the same.
  }
}

/**
 * Asks once whether the page may show notifications and waits for the answer, so that a run
 * started with nobody watching (a scheduled one) can tell of its end even when it ends at once.
 */
export async function readyToNotify(): Promise<void> {
  if (typeof Notification === "undefined" || Notification.permission !== "default") return;
  await Notification.requestPermission().catch(() => undefined);
}

function askToNotify(): void {
  if (typeof Notification === "undefined" || Notification.permission !== "default") return;
  void Notification.requestPermission().catch(() => undefined);
}

/** How far apart notifications of waits that pass by themselves are, at least. */
const waitNoticeGapMs = 10 * 60_000;

/** Starts the title, the notifications and the wait watch; returns their undo. */
export function startRunSignals(): () => void {
  let before: RunStatus = store.runStatus.value;
  let lastWaitNotice = 0;
  const stopTitle = effect(() => {
    document.title = runTitle(store.runStatus.value);
  });
  const stopNotices = effect(() => {
    const status = store.runStatus.value;
    const was = before;
    before = status;
    if (status.mode !== "apply" || was.phase === status.phase) return;
    if (isWorkingPhase(status.phase) && !isWorkingPhase(was.phase)) askToNotify();
    if (status.phase === "done" && isWorkingPhase(was.phase) && status.result) {
      notifyPerson("Tidora finished the cleanup", resultWords(status.result, store.job.value.action));
    } else if (status.phase === "paused" && status.resumesByItself && isWorkingPhase(was.phase)) {
      if (Date.now() - lastWaitNotice < waitNoticeGapMs) return;
      lastWaitNotice = Date.now();
      notifyPerson("Tidora is waiting", status.message);
    }
  });

  let unwatch: (() => void) | undefined;
  const stopWait = effect(() => {
    const status = store.runStatus.value;
    if (status.mode === "apply" && isWorkingPhase(status.phase)) unwatch ??= watchRateWindow();
    else {
      unwatch?.();
      unwatch = undefined;
      redditWaitUntil.value = undefined; // a wait of a run that no longer works says nothing
    }
  });
  return () => {
    unwatch?.();
    unwatch = undefined;
    stopTitle();
    stopNotices();
    stopWait();
    document.title = "Tidora";
  };
}
