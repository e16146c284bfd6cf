// The time a working run still needs, from its measured pace and Reddit's request window as the
// service heard it: a run never goes faster than the window allows, so the slower of the two decides.
import type { CleanupAction } from "../../engine/index.ts";

/** Requests to Reddit one item takes in a live run of `action`. */
export function requestsPerItem(action: CleanupAction): number {
  switch (action) {
    case "editDelete":
      return 2;
    case "archive":
      return 0;
    default:
      return 1;
  }
}

/** Reddit's request window as its last answer's headers told it. */
export interface RateWindow {
  /** Requests the window still allows. */
  remaining: number;
  /** Requests used in it so far. */
  used: number;
  /** Milliseconds until it resets. */
  resetInMs: number;
  /** The window's length as the service heard it (600 s at Reddit). */
  windowMs?: number;
}

/** Reddit's window, for as long as the service has not heard one's length: 600 seconds. */
export const REDDIT_WINDOW_MS = 600_000;

/**
 * Milliseconds the requests `requests` take at the pace Reddit's window allows: the service spreads
 * what the window has left over the rest of it, and each later window's whole budget over that
 * window; so the run ends with the window that holds its last request.
 */
function windowTimeMs(requests: number, window: RateWindow): number {
  const length = window.windowMs ?? REDDIT_WINDOW_MS;
  const perWindow = Math.max(1, window.remaining + window.used);
  const reset = Math.max(0, window.resetInMs);
  if (window.remaining >= requests) return window.remaining > 0 ? (reset * requests) / window.remaining : 0;
  return reset + ((requests - window.remaining) / perWindow) * length;
}

/**
 * Milliseconds left for `remaining` items, or undefined before any pace is known. The slower of two
 * paces decides: the one measured (answers take their time) and the one Reddit's window allows, from
 * its headers as the service heard them (`window`). Before the service has heard a window, only the
 * measured pace counts: a budget assumed from Reddit's published one would be wrong for any other
 * (a test sandbox's), and the service's word comes with its next answer. `requestsEach` is the
 * Reddit requests one item takes.
 */
export function timeLeftMs(
  remaining: number,
  itemsPerSecond: number | undefined,
  action: CleanupAction,
  window?: RateWindow,
  requestsEach: number = requestsPerItem(action),
): number | undefined {
  if (remaining <= 0) return 0;
  const measured =
    typeof itemsPerSecond === "number" && Number.isFinite(itemsPerSecond) && itemsPerSecond > 0
      ? itemsPerSecond
      : undefined;
  if (measured === undefined) return undefined;
  const atMeasuredPace = (remaining / measured) * 1000;
  if (requestsEach <= 0 || window === undefined) return atMeasuredPace;
  return Math.max(atMeasuredPace, windowTimeMs(remaining * requestsEach, window));
}

/** "about 2 h 40 min left", "about 5 min left", "less than a minute left". */
export function timeLeftText(ms: number): string {
  const minutes = Math.round(ms / 60000);
  if (minutes < 1) return "less than a minute left";
  if (minutes < 60) return `about ${minutes} min left`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `about ${hours} h left` : `about ${hours} h ${rest} min left`;
}

/** "3 min", "1 h 5 min", "12 s", "under 1 s": how long a finished run took. */
export function durationText(ms: number): string {
  if (ms < 500) return "under 1 s";
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  const rest = minutes % 60;
  return rest === 0 ? `${Math.floor(minutes / 60)} h` : `${Math.floor(minutes / 60)} h ${rest} min`;
}
