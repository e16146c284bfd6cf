// The records that run control keeps in the shared store and in local storage. Plain values only:
// every change makes a new record.
import type {
  ArchiveRecord,
  CleanupAction,
  CleanupJob,
  ContentItem,
  LogEntry,
  RunSummary,
} from "../../engine/index.ts";

/** Stage of a run as the run status box and the work panel show it. */
export type RunPhase = "idle" | "planning" | "running" | "saving" | "paused" | "done" | "error";

/** Whether a run only reports what it would do or changes content. */
export type RunMode = "preview" | "apply";

/** The run shown on screen. */
export interface RunStatus {
  phase: RunPhase;
  mode: RunMode;
  message: string;
  completed: number;
  total: number;
  planKey?: string;
  startedAt?: string;
  finishedAt?: string;
  activeMs?: number;
  remaining?: number;
  itemsPerSecond?: number;
  pauseRequested?: boolean;
  /** Paused by a fault, not by the person: the run goes on by itself (Pause keeps it paused). */
  resumesByItself?: boolean;
  /** Of a run that goes on by itself: it waits for the person first (a new sign-in). */
  waitsForPerson?: boolean;
  /** A finished live run's outcome, shown until the person starts something else or dismisses it. */
  result?: RunResult;
}

/** The counts per outcome of a finished live run, how long it took and its run in the ledger. */
export interface RunResult {
  runId?: number;
  saved: number;
  replaced: number;
  deleted: number;
  skipped: number;
  failed: number;
  /** Posts that could not be replaced: deleted without a replacement, or left by a Replace-only run. */
  unreplaceable?: number;
  /** The run's action, given with `unreplaceable`, which it names. */
  action?: CleanupAction;
  tookMs: number;
}

/** The unfinished part of a run, kept in local storage so it can be resumed after a restart. */
export interface PausedRun {
  id: string;
  job: CleanupJob;
  completedItems: ContentItem[];
  remainingItems: ContentItem[];
  archiveRecords: ArchiveRecord[];
  logs: LogEntry[];
  mutatedItems: ContentItem[];
  summary: RunSummary;
  total: number;
  activeMs: number;
  startedAt: string;
  pausedAt: string;
  /**
   * Set for a run kept in the service's run ledger, whose lists stay there: the lists above are
   * then empty but for `remainingItems`, `done` counts the finished items, and `positions` gives
   * each remaining item's position in the run; `itemsPending` while they are still loading.
   */
  ledger?: { runId: number; done: number; positions: number[]; driver?: string; itemsPending?: boolean };
}

/** Counts of a finished preview, so the next press can run the same items for real. */
export interface PreviewRecord {
  planKey: string;
  count: number;
  breakdown: string;
  action: CleanupJob["action"];
  createdAt: string;
}

/** One line of the current-item list. */
export interface QueueItem {
  id: string;
  itemRemoteId?: string;
  label: string;
  meta: string;
  content: string;
  status: "active" | "done" | "skipped" | "error";
}

/** The run status of a page with no run. */
export function idleRunStatus(): RunStatus {
  return { phase: "idle", mode: "preview", message: "", completed: 0, total: 0 };
}

/** True while a run is planning, running or saving. */
export function isWorkingPhase(phase: RunPhase): boolean {
  return phase === "planning" || phase === "running" || phase === "saving";
}
