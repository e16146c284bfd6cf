// Small helpers around runs: runner log entries and saved copies, joining the counters of resumed parts, and the
// pace figures of the progress display.

import type { CleanupJob, ContentItem } from "./records";
import { cannotBeReplaced } from "./replaceability";
import type { ArchiveRecord, LogEntry, LogLevel, RunMetrics, RunSummary } from "./run-records";

/**
 * The saved copy of an item as the job found it, saved now. Its action is what the run goes on to
 * do with the item: a post that cannot be replaced is only deleted by a Replace + delete job.
 */
export function makeSavedCopy(job: CleanupJob, item: ContentItem): ArchiveRecord {
  return {
    id: `archive-${job.id}-${item.id}`,
    item,
    archivedAt: new Date().toISOString(),
    jobId: job.id,
    action: job.action === "editDelete" && cannotBeReplaced(item) ? "delete" : job.action,
  };
}

/**
 * A runner log entry: id `run-log-<now in ms>-<sequence>`, time the local "HH:MM" of now.
 */
export function makeRunLogEntry(level: LogLevel, message: string, sequence: number): LogEntry {
  const now = new Date();
  const pad = (value: number) => String(value).padStart(2, "0");
  return {
    id: `run-log-${now.getTime()}-${sequence}`,
    time: `${pad(now.getHours())}:${pad(now.getMinutes())}`,
    level,
    message,
  };
}

/**
 * The counters of a run so far: the earlier part's (none counts as zeros) plus the later part's,
 * with the job's id and preview flag.
 */
export function mergeRunSummaries(job: CleanupJob, earlier: RunSummary | undefined, part: RunSummary): RunSummary {
  const unreplaceable = (earlier?.unreplaceable ?? 0) + (part.unreplaceable ?? 0);
  return {
    jobId: job.id,
    matched: (earlier?.matched ?? 0) + part.matched,
    archived: (earlier?.archived ?? 0) + part.archived,
    edited: (earlier?.edited ?? 0) + part.edited,
    deleted: (earlier?.deleted ?? 0) + part.deleted,
    skipped: (earlier?.skipped ?? 0) + part.skipped,
    ...(unreplaceable > 0 ? { unreplaceable } : {}),
    dryRun: job.dryRun,
  };
}

/**
 * Pace figures: items remaining (never below 0) and items per second over the active time
 * (0 when nothing is completed or no time has passed).
 */
export function runMetrics(completed: number, total: number, activeMs = 0): RunMetrics {
  const seconds = activeMs / 1000;
  return {
    activeMs,
    remaining: Math.max(0, total - completed),
    itemsPerSecond: completed > 0 && seconds > 0 ? completed / seconds : 0,
  };
}
