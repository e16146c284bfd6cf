// A working part's progress on the page: the status and the activity queue after each runner event,
// and the checkpoint after each finished item (the ledger keeps the run's progress).
import type { RunCheckpoint, RunProgress } from "../../../engine/index.ts";
import type { RunStatus } from "../run-types.ts";
import { runMetrics } from "../../../engine/index.ts";
import { itemExcerpt } from "../item-excerpt.ts";
import { itemMetaLine, progressLabel } from "./progress-label.ts";
import { pushQueueItem } from "./queue-items.ts";
import type { RunPart } from "./run-part.ts";
import type { RunSession } from "./run-session.ts";

/** Shows a runner event, paced by the session: the status line and counters, a queue entry for a named item. */
export function showProgress(session: RunSession, part: RunPart, event: RunProgress): void {
  if (session.retired) return;
  const done = part.doneBefore + event.completed;
  const activeMs = part.activeBefore + (Date.now() - part.partStart);
  const item = event.itemId === undefined ? undefined : part.byRemoteId.get(event.itemId);
  const named = event.itemId !== undefined;
  const label = named ? progressLabel(event, item, part.job.action, part.job.dryRun) : event.message;
  const { status: current, queue } = session.progress.current();
  const status: RunStatus = {
    ...current,
    phase: event.phase === "pause" ? "paused" : "running",
    mode: part.mode,
    message: label,
    completed: done,
    total: part.total,
    planKey: part.planKey,
    startedAt: current.startedAt ?? part.startedAt,
    ...runMetrics(done, part.total, activeMs),
  };
  // A preview's "Checking" entry gives way to its "Checked" one within the same slice, before any
  // paint: only the finished entry is worth making.
  const listed = named && !(part.mode === "preview" && event.phase === "action");
  session.progress.show(
    status,
    listed
      ? pushQueueItem(queue, {
          id: `${event.itemId}-${event.phase}-${event.completed}`,
          itemRemoteId: event.itemId,
          label,
          meta: itemMetaLine(item),
          // A skipped item says why first: Reddit's or the runner's reason.
          content: event.phase === "skip" ? `${event.message} · ${itemExcerpt(item, 120)}` : itemExcerpt(item, 170),
          status: event.phase === "finish" ? "done" : event.phase === "skip" ? "skipped" : "active",
        })
      : queue,
    part.mode !== "preview",
  );
}

/** Keeps the checkpoint after a finished item, so that a pause or failure resumes from there. */
export function keepCheckpoint(session: RunSession, part: RunPart, checkpoint: RunCheckpoint): void {
  // The ledger keeps the part's progress: nothing to copy or store per item. A preview tells it how
  // far it checked (a run's item tells it its own steps as it goes).
  const link = part.ledger;
  if (!link) return;
  link.nextIndex = checkpoint.nextIndex;
  session.partCheckpoint = checkpoint;
  if (link.checks && checkpoint.nextIndex > 0) {
    const last = part.items[checkpoint.nextIndex - 1];
    const position = last === undefined ? undefined : link.positions.get(last);
    if (position !== undefined) link.checks.note(position + 1);
  }
}
