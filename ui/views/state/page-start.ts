// Running what the page does from its start to its close. The tasks themselves, in their order, are
// listed where the page is put together (`views/main.tsx`); here are the runner and the frame's own
// timed refreshes: the Reddit connection at once and after 750, 2000 and 5000 ms, and quietly every
// 5000 ms while Accounts is shown. Closing the page undoes every task, the last one first.
import { effect } from "@preact/signals";
import { refreshReddit } from "./refresh-reddit.ts";
import { store } from "./store.ts";

/** Work done when the page starts; it may return a function that undoes it at close. */
export type PageStartTask = () => void | (() => void);

/** Delays of the start-up refreshes after the first one. */
export const startupRefreshDelaysMs = [750, 2000, 5000] as const;
/** Period of the quiet refresh while the Accounts screen is shown. */
export const accountsPollMs = 5000;

/** Refreshes the Reddit connection at once and at each start-up delay. */
export function startRedditRefreshes(): () => void {
  void refreshReddit(true);
  const timers = startupRefreshDelaysMs.map((delay) => setTimeout(() => void refreshReddit(true), delay));
  return () => timers.forEach(clearTimeout);
}

/** Refreshes quietly at entry to Accounts and every 5000 ms while it stays shown. */
export function watchAccountsPolling(): () => void {
  return effect(() => {
    if (store.activeView.value !== "accounts") return;
    void refreshReddit(true);
    const timer = setInterval(() => void refreshReddit(true), accountsPollMs);
    return () => clearInterval(timer);
  });
}

/** Runs the tasks in order; returns the function that ends them all, the last one first. */
export function startPage(tasks: readonly PageStartTask[]): () => void {
  const stops: (() => void)[] = [];
  for (const task of tasks) {
    const undo = task();
    if (undo) stops.push(undo);
  }
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}
