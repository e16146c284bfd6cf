// The records a cleanup run produces and hands out: log entries, saved copies, counters,
// progress events, checkpoints and the outcome of one call of the runner. Plain values.

import type { CleanupAction, ContentItem } from "./records";

/** Level of a log line. The runner uses `info`, `success` and `warning`. */
export type LogLevel = "info" | "success" | "warning" | "error";

/** One line of a run or activity log. */
export interface LogEntry {
  /** `run-log-<ms>-<sequence>` for runner entries, `manual-log-…` for entries made by screens. */
  id: string;
  /** Local 24-hour wall-clock time of making, "HH:MM". */
  time: string;
  level: LogLevel;
  message: string;
}

/** One saved copy of an item. */
export interface ArchiveRecord {
  /** `archive-<job id>-<item id>`. */
  id: string;
  /** The item as it was before the run changed anything. */
  item: ContentItem;
  /** ISO-8601 UTC time of saving, with milliseconds. */
  archivedAt: string;
  jobId: string;
  /** What the job went on to do with the item. */
  action: CleanupAction;
}

/** Counters of one run, or of one part of a run. */
export interface RunSummary {
  jobId: string;
  /** Items finished, done or skipped. */
  matched: number;
  archived: number;
  edited: number;
  deleted: number;
  /** Items at which a connector refused a step; each item counts at most once. */
  skipped: number;
  /**
   * Posts whose text Reddit never lets anyone replace: deleted without a replacement by a
   * Replace + delete run (and counted in `deleted`), left as they are by a Replace-only run (and
   * counted nowhere else). Absent in records made before it existed.
   */
  unreplaceable?: number;
  /** Traces undone: votes cleared, items unsaved, posts unhidden. Absent when there were none. */
  cleared?: number;
  dryRun: boolean;
}

/** Phase of a progress event. */
export type RunPhase = "start" | "action" | "archive" | "skip" | "finish" | "pause";

/** What the runner reports for the screen. */
export interface RunProgress {
  /** Items finished in this call so far. */
  completed: number;
  /** Items in the plan handed to this call. */
  total: number;
  message: string;
  /** The current item's `remoteId`; absent for `start`, `pause` and the final `finish`. */
  itemId?: string;
  /** The current item's `type`; present exactly when `itemId` is. */
  itemType?: string;
  phase: RunPhase;
}

/** The state after a finished item; every list is a copy. */
export interface RunCheckpoint {
  archiveRecords: ArchiveRecord[];
  completed: number;
  logs: LogEntry[];
  mutatedItems: ContentItem[];
  /** Position in the plan's items of the first item not yet finished. */
  nextIndex: number;
  summary: RunSummary;
  total: number;
}

/** The caller's callbacks for one call of the runner, each optional. */
export interface RunOptions {
  /** Polled between items; answering true stops the run before the next item. */
  shouldPause?: () => boolean;
  onProgress?: (progress: RunProgress) => void;
  onCheckpoint?: (checkpoint: RunCheckpoint) => void;
}

/** What one call of the runner returns. */
export interface RunOutcome {
  archiveRecords: ArchiveRecord[];
  /** All entries of this call, oldest first. */
  logs: LogEntry[];
  /** Changed copies of the items this call changed. */
  mutatedItems: ContentItem[];
  /** True when the call stopped early on a pause request. */
  paused: boolean;
  /** First item not finished: the stop position when paused, else the number of items. */
  nextIndex: number;
  summary: RunSummary;
}

/** Pace figures of a run for the progress display. */
export interface RunMetrics {
  activeMs: number;
  remaining: number;
  itemsPerSecond: number;
}
