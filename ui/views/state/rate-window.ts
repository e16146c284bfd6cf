// Reddit's request window as the service last heard it (requests left and used, when it resets),
// read every 15 s while a live run works, so the time a run has left follows the pace Reddit's
// headers allow. One reader however many views show the time left.
import { signal } from "@preact/signals";
import { getRedditStatus } from "../../engine/index.ts";

/** The window as read, with the moment it was read. */
export interface ReadWindow {
  remaining: number;
  used: number;
  resetAt: number;
  readAt: number;
}

export const rateWindow = signal<ReadWindow | undefined>(undefined);

const READ_EVERY_MS = 15_000;
/** A window read longer ago than this no longer tells the pace. */
const FRESH_FOR_MS = 60_000;

let watchers = 0;
let timer: ReturnType<typeof setInterval> | undefined;

async function read(): Promise<void> {
  try {
    const limit = (await getRedditStatus()).rateLimit;
    const remaining = Number(limit?.remaining);
    const used = Number(limit?.["used"]);
    const resetAt = Date.parse(String(limit?.resetAt ?? ""));
    if (Number.isFinite(remaining) && Number.isFinite(used) && Number.isFinite(resetAt))
      rateWindow.value = { remaining, used, resetAt, readAt: Date.now() };
  } catch {
    // The time left falls back to Reddit's average budget until the next read.
  }
}

/** Reads the window while at least one view watches; answers the view's undo. */
export function watchRateWindow(): () => void {
  watchers += 1;
  if (watchers === 1) {
    void read();
    timer = setInterval(() => void read(), READ_EVERY_MS);
  }
  return () => {
    watchers -= 1;
    if (watchers === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

/** The window now, as the time-left estimate takes it, or undefined when none was read lately. */
export function currentWindow(now = Date.now()): { remaining: number; used: number; resetInMs: number } | undefined {
  const read = rateWindow.value;
  if (read === undefined || now - read.readAt > FRESH_FOR_MS) return undefined;
  return { remaining: read.remaining, used: read.used, resetInMs: Math.max(0, read.resetAt - now) };
}
