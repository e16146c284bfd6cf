// What the service last heard of Reddit's pace, read from `/api/reddit/status` every 5 s while a
// live run works or a view shows its time left: the request window (requests left and used, when
// it resets, how long a window lasts), so the time a run has left follows the pace Reddit's headers
// allow; and the wait Reddit asked for (a 429 or RATELIMIT answer, held inside the service), so the
// run box can name it and count it in the time left. One reader however many watch it.
import { signal } from "@preact/signals";
import { getRedditStatus } from "../../engine/index.ts";

/** The window as read, with the moment it was read. */
export interface ReadWindow {
  remaining: number;
  used: number;
  resetAt: number;
  readAt: number;
  /** How long one window lasts, as the service heard it; absent before it heard a reset. */
  windowMs?: number;
}

export const rateWindow = signal<ReadWindow | undefined>(undefined);

/** The end of the wait Reddit asked for, in milliseconds since the epoch, while it is ahead. */
export const redditWaitUntil = signal<number | undefined>(undefined);

/** How often the service is asked while someone watches: Reddit's wait is named within this. */
export const rateReadEveryMs = 5000;
/** A window read longer ago than this no longer tells the pace. */
const FRESH_FOR_MS = 60_000;

let watchers = 0;
let timer: ReturnType<typeof setInterval> | undefined;

async function read(): Promise<void> {
  let limit: Record<string, unknown> | undefined;
  try {
    limit = (await getRedditStatus()).rateLimit;
  } catch {
    // The service not answering is the run's own business; nothing new is known until the next read.
    return;
  }
  if (watchers === 0) return;
  const remaining = Number(limit?.["remaining"]);
  const used = Number(limit?.["used"]);
  const resetAt = Date.parse(String(limit?.["resetAt"] ?? ""));
  const windowSeconds = Number(limit?.["windowSeconds"]);
  if (Number.isFinite(remaining) && Number.isFinite(used) && Number.isFinite(resetAt)) {
    rateWindow.value = {
      remaining,
      used,
      resetAt,
      readAt: Date.now(),
      ...(Number.isFinite(windowSeconds) && windowSeconds > 0 ? { windowMs: windowSeconds * 1000 } : {}),
    };
  }
  const until = Date.parse(String(limit?.["waitUntil"] ?? ""));
  redditWaitUntil.value = Number.isFinite(until) && until > Date.now() ? until : undefined;
}

/** Reads while at least one watcher (a view, a working live run) watches; answers its undo. */
export function watchRateWindow(): () => void {
  watchers += 1;
  if (watchers === 1) {
    void read();
    timer = setInterval(() => void read(), rateReadEveryMs);
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    watchers -= 1;
    if (watchers === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

/** The window now, as the time-left estimate takes it, or undefined when none was read lately. */
export function currentWindow(
  now = Date.now(),
): { remaining: number; used: number; resetInMs: number; windowMs?: number } | undefined {
  const read = rateWindow.value;
  if (read === undefined || now - read.readAt > FRESH_FOR_MS) return undefined;
  return {
    remaining: read.remaining,
    used: read.used,
    resetInMs: Math.max(0, read.resetAt - now),
    ...(read.windowMs !== undefined ? { windowMs: read.windowMs } : {}),
  };
}
