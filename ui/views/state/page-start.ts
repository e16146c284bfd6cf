// What the page does from its start to its close: read the paused run (through run control's start
// task), refresh the Reddit connection at once and after 750, 2000 and 5000 ms, handle the address
// parameters, load local history, poll while Accounts is shown, and run the sign-in waits and the
// automatic history load. Closing the page cancels every timer and stops the waits.
import { effect } from "@preact/signals";
import { watchAutomaticHistoryLoad } from "../accounts/auto-history-load.ts";
import { watchSignInWaits } from "../accounts/sign-in-waits.ts";
import { handleQueryParameters } from "./query-params.ts";
import { refreshReddit } from "./refresh-reddit.ts";
import { pageStartTasksInOrder, store } from "./store.ts";
import type { PageStartTask } from "./store.ts";

/** Delays of the start-up refreshes after the first one. */
export const startupRefreshDelaysMs = [750, 2000, 5000] as const;
/** Period of the quiet refresh while the Accounts screen is shown. */
export const accountsPollMs = 5000;

/** Refreshes quietly at entry to Accounts and every 5000 ms while it stays shown. */
function watchAccountsPolling(): () => void {
  return effect(() => {
    if (store.activeView.value !== "accounts") return;
    void refreshReddit(true);
    const timer = setInterval(() => void refreshReddit(true), accountsPollMs);
    return () => clearInterval(timer);
  });
}

/** Starts the page's loading and timers; returns the function that ends them all. */
export function startPage(): () => void {
  const stops: (() => void)[] = [];
  const run = (task: PageStartTask) => {
    const undo = task();
    if (undo) stops.push(undo);
  };
  // Tasks of order 0 or less (run control restoring a paused run) come before anything reads the
  // job; the others (loading local history) after the address parameters.
  pageStartTasksInOrder(true).forEach(run);
  void refreshReddit(true);
  const timers = startupRefreshDelaysMs.map((delay) => setTimeout(() => void refreshReddit(true), delay));
  stops.push(() => timers.forEach(clearTimeout));
  handleQueryParameters();
  pageStartTasksInOrder(false).forEach(run);
  stops.push(watchAccountsPolling(), watchSignInWaits(), watchAutomaticHistoryLoad());
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}
