// What run control needs from the page: the shared state it reads and changes, and the page's
// actions it calls. The page's store provides one (see store-host.ts); keeping the run logic
// behind this small surface keeps it readable as one sequence of steps.
import type {
  ArchiveRecord,
  CleanupJob,
  CleanupPlan,
  Connector,
  ContentItem,
  LogEntry,
  LogLevel,
  ServiceAccount,
} from "../../../engine/index.ts";
import type { PausedRun, PreviewRecord, QueueItem, RunStatus } from "../run-types.ts";

/** A level of a diagnostic entry; the same words as log levels. */
export type DiagnosticLevel = LogLevel;

/** The shared state and page actions run control works with. */
export interface RunHost {
  job(): CleanupJob;
  setJob(job: CleanupJob): void;
  plan(): CleanupPlan;
  planKey(): string;
  selectedAccount(): ServiceAccount | undefined;
  /** The connector for a run of the given job. */
  connectorFor(job: CleanupJob): Connector;

  runStatus(): RunStatus;
  setRunStatus(status: RunStatus): void;
  queueItems(): QueueItem[];
  setQueueItems(queue: QueueItem[]): void;
  pausedRun(): PausedRun | undefined;
  setPausedRun(record: PausedRun | undefined): void;
  previewRun(): PreviewRecord | undefined;
  setPreviewRun(record: PreviewRecord | undefined): void;

  items(): ContentItem[];
  setItems(items: ContentItem[]): void;
  allAccounts(): ServiceAccount[];
  setAllAccounts(accounts: ServiceAccount[]): void;
  savedCopies(): ArchiveRecord[];
  setSavedCopies(records: ArchiveRecord[]): void;
  logs(): LogEntry[];
  setLogs(logs: LogEntry[]): void;

  /** Puts a manual activity-log entry in front of the log. */
  addLog(level: LogLevel, message: string): void;
  /** Puts a diagnostic entry in front of the diagnostics. */
  addDiagnostic(level: DiagnosticLevel, title: string, detail: unknown): void;
  /** True when the service's latest answer says Tidora is signed in to Reddit. */
  redditConnected(): boolean;
  /** Reloads the Reddit connection, quietly. */
  refreshReddit(): void;
  /** Applies several changes so that watchers see them together. */
  batch(changes: () => void): void;
}
