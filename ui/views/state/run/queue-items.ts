// The current-item list: the latest few things a run did, newest first.
import type { QueueItem } from "../run-types.ts";

/** How many entries the current-item list keeps. */
export const QUEUE_LIMIT = 8;

/**
 * The list with the entry in front. Older entries about the same item give way to it, and only the
 * newest eight entries remain.
 */
export function pushQueueItem(queue: readonly QueueItem[], entry: QueueItem): QueueItem[] {
  const others =
    entry.itemRemoteId === undefined ? queue : queue.filter((old) => old.itemRemoteId !== entry.itemRemoteId);
  return [entry, ...others].slice(0, QUEUE_LIMIT);
}

/**
 * The list with an item still shown as under way marked failed: the run stopped at it, so its
 * words no longer say it is going on ("Replacing comment..." becomes "Replacing comment stopped").
 */
export function settleActiveItems(queue: readonly QueueItem[]): QueueItem[] {
  return queue.map((entry) =>
    entry.status === "active"
      ? { ...entry, status: "error", label: `${entry.label.replace(/(\.\.\.|\u2026)$/, "")} stopped` }
      : entry,
  );
}
