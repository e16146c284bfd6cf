// A working part's progress on the page: the status and the activity queue after each runner event,
// and the checkpoint after each finished item (kept in the ledger for a ledger part, else written to
// local storage as the paused-run record; a preview keeps none).
import type { RunCheckpoint, RunProgress } from "../../../engine/index.ts";
import type { RunStatus } from "../run-types.ts";
import { runMetrics } from "../../../engine/index.ts";
import { itemExcerpt } from "../item-excerpt.ts";
import { itemMetaLine, progressLabel } from "./progress-label.ts";
import { pushQueueItem } from "./queue-items.ts";
import { pausedRunOf } from "./run-part.ts";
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
  );
}

/** Keeps the checkpoint after a finished item, so that a pause or failure resumes from there. */
export function keepCheckpoint(session: RunSession, part: RunPart, checkpoint: RunCheckpoint): void {
  // The ledger keeps a ledger part's progress: nothing to copy or store per item.
  if (part.ledger) {
    part.ledger.nextIndex = checkpoint.nextIndex;
    session.partCheckpoint = checkpoint;
    return;
  }
  // A preview changes nothing and takes seconds, so a page closed during one simply starts afresh;
  // its record would copy the whole run per item and outgrow local storage on a large history.
  if (part.mode === "preview") {
    session.partCheckpoint = checkpoint;
    return;
  }
  // A stopped run is being dropped: its progress must not come back as a resumable record.
  if (session.retired || session.stopRequested) return;
  const record = pausedRunOf(part, `checkpoint-${part.job.id}`, checkpoint.nextIndex, {
    archiveRecords: checkpoint.archiveRecords,
    logs: checkpoint.logs,
    mutatedItems: checkpoint.mutatedItems,
    summary: checkpoint.summary,
  });
  session.latestCheckpoint = record;
  session.partCheckpoint = checkpoint;
  session.writeRecord(record, "checkpoint");
  session.host.setPausedRun(record);
}
