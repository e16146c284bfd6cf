// Figures the run status box and the work panel derive from the run status.
import type { CleanupAction } from "../../engine/index.ts";
import type { RunStatus } from "../state/run-types.ts";
import { isWorkingPhase } from "../state/run-types.ts";
import { timeLeftMs, timeLeftText } from "./time-left.ts";
import { clockText } from "../state/run/run-minder.ts";
import { currentWindow } from "../state/rate-window.ts";

/**
 * The status box's bar: the whole percent of items done, at most 100, when the run has a total;
 * without one a third of the way while working and full otherwise.
 */
export function statusBoxPercent(status: RunStatus): number {
  if (status.total > 0) return Math.min(100, Math.round((status.completed / status.total) * 100));
  return isWorkingPhase(status.phase) ? 35 : 100;
}

/** Items left: the status's own count, else the total minus the items done, never below 0. */
export function itemsLeft(status: RunStatus): number {
  return status.remaining ?? Math.max(0, status.total - status.completed);
}

/** The work panel's counts: the total (never negative), the items done held within it and their percent. */
export function panelCounts(status: RunStatus): { total: number; done: number; percent: number } {
  const total = Math.max(status.total, 0);
  const done = Math.min(Math.max(status.completed, 0), total);
  return { total, done, percent: total === 0 ? 0 : Math.round((done / total) * 100) };
}

/** The work panel's verb for finished items: "checked" in a preview, else what the job does to them. */
export function finishedVerb(status: RunStatus, action: CleanupAction): string {
  if (status.mode === "preview") return "checked";
  switch (action) {
    case "delete":
      return "deleted";
    case "archive":
      return "saved";
    default:
      return "changed";
  }
}

/** A pace figure with a fixed number of decimals ("1.23"); a missing pace reads 0. */
export function paceText(itemsPerSecond: number | undefined, decimals: number): string {
  const pace = typeof itemsPerSecond === "number" && Number.isFinite(itemsPerSecond) ? itemsPerSecond : 0;
  return pace.toFixed(decimals);
}

/** Milliseconds a working run still needs, a wait Reddit asked for (ending at `waitUntil`) included. */
function runLeftMs(status: RunStatus, action: CleanupAction, waitUntil: number | undefined, now: number) {
  const ms = timeLeftMs(itemsLeft(status), status.itemsPerSecond, action, currentWindow(now));
  const wait = waitUntil !== undefined && waitUntil > now ? waitUntil - now : 0;
  if (ms === undefined) return wait > 0 ? wait : undefined;
  return ms + wait;
}

/**
 * "about 2 h 40 min left" for a working run, a wait Reddit asked for included, or undefined before
 * its pace is known.
 */
export function timeLeftOf(
  status: RunStatus,
  action: CleanupAction,
  waitUntil?: number,
  now: number = Date.now(),
): string | undefined {
  const ms = runLeftMs(status, action, waitUntil, now);
  return ms === undefined ? undefined : timeLeftText(ms);
}

/** "ends about 17:45": when a working run is expected to end, or undefined as for the time left. */
export function endTimeOf(
  status: RunStatus,
  action: CleanupAction,
  waitUntil?: number,
  now: number = Date.now(),
): string | undefined {
  const ms = runLeftMs(status, action, waitUntil, now);
  return ms === undefined ? undefined : `ends about ${clockText(now + ms)}`;
}

/** The status line: while Reddit makes a live run wait, that wait and its end; else the run's own words. */
export function shownRunMessage(status: RunStatus, waitUntil: number | undefined, now: number = Date.now()): string {
  if (status.mode === "apply" && isWorkingPhase(status.phase) && waitUntil !== undefined && waitUntil > now)
    return `Reddit asked Tidora to wait until ${clockText(waitUntil)}.`;
  return status.message;
}
