// The time a working run still needs, from its measured pace and Reddit's request budget: a run
// never goes faster than the budget allows, so the slower of the two decides.
import type { CleanupAction } from "../../engine/index.ts";

/** Reddit's budget for one account: 1000 requests every 600 seconds. */
export const REDDIT_REQUESTS_PER_SECOND = 1000 / 600;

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

/** Milliseconds left for `remaining` items, or undefined before any pace is known. */
export function timeLeftMs(
  remaining: number,
  itemsPerSecond: number | undefined,
  action: CleanupAction,
): number | undefined {
  if (remaining <= 0) return 0;
  const requests = requestsPerItem(action);
  const budgetPace = requests === 0 ? Number.POSITIVE_INFINITY : REDDIT_REQUESTS_PER_SECOND / requests;
  const measured =
    typeof itemsPerSecond === "number" && Number.isFinite(itemsPerSecond) && itemsPerSecond > 0
      ? itemsPerSecond
      : undefined;
  if (measured === undefined) return undefined;
  return (remaining / Math.min(measured, budgetPace)) * 1000;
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
