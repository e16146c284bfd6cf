// The bookkeeping one page's run control keeps beside the store while it drives runs: the Pause and
// Stop flags the runner reads between items, the latest checkpoint to fall back on, and the
// paused-run record written to local storage. The steps of a run (starting, progress, finishing,
// failing) share it with the controller that calls them.
import type { CleanupJob, ContentItem, RunCheckpoint } from "../../../engine/index.ts";
import type { LedgerRun } from "../../../engine/index.ts";
import { PausedRunStorage } from "./paused-run-storage.ts";
import type { PausedRunWriteMode } from "./paused-run-storage.ts";
import type { RunHost } from "./run-host.ts";
import type { PausedRun } from "../run-types.ts";

/** The warning given when the paused-run record does not fit in local storage. */
export const UNSAVED_PROGRESS_WARNING =
  "This run can't be resumed after a restart: there is no room left to save its progress.";

/** The failed items of an earlier run that the next press runs again. */
export interface PendingRetry {
  job: CleanupJob;
  items: ContentItem[];
  retryOf: number;
}

export class RunSession {
  pauseRequested = false;
  stopRequested = false;
  latestCheckpoint: PausedRun | undefined;
  /** This part's own lists at its latest checkpoint, applied to the page if the part fails. */
  partCheckpoint: RunCheckpoint | undefined;
  /** Set when the page closes: from then on nothing changes, neither the store nor local storage. */
  retired = false;
  /** The ledger's unfinished run offered at the start of the page, while its items load. */
  offeredRun: LedgerRun | undefined;
  pendingRetry: PendingRetry | undefined;
  /** A Resume pressed before it could take effect (the run's items still loading): done once they are. */
  resumeWanted = false;
  /** Set by a quit during a live run: the part stops after its current item and stays `working`. */
  quitRequested = false;
  /** What a resume by itself says in the log and the current-item list as the part starts. */
  resumeCause: string | undefined;
  private lastWritten: PausedRun | undefined;
  private unsavedListener: ((unsaved: boolean) => void) | undefined;

  /** Local storage holds the record of runs the ledger does not keep, and the ledger run's pointer. */
  constructor(
    readonly host: RunHost,
    readonly storage: PausedRunStorage = new PausedRunStorage(),
    readonly pointerStorage?: Storage,
  ) {}

  /** Tells the listener whenever the unsaved-progress state may have changed. */
  onUnsavedChange(listener: (unsaved: boolean) => void): void {
    this.unsavedListener = listener;
  }

  /** True when `record` is the one written last. */
  isWritten(record: PausedRun): boolean {
    return record === this.lastWritten;
  }

  /** Stores a run the ledger does not keep; a checkpoint's write may be skipped while it does not fit. */
  writeRecord(record: PausedRun, mode: PausedRunWriteMode = "always"): void {
    this.lastWritten = record;
    if (record.ledger) return; // the ledger keeps it; local storage has only the pointer
    const result = this.storage.write(record, mode);
    if (result === "failed") this.host.addLog("warning", UNSAVED_PROGRESS_WARNING);
    this.unsavedListener?.(this.storage.unsaved);
  }

  removeRecord(): void {
    this.lastWritten = undefined;
    this.storage.remove();
    this.unsavedListener?.(false);
  }

  clearFlags(): void {
    this.pauseRequested = false;
    this.stopRequested = false;
  }
}
