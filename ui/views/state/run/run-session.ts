// The bookkeeping one page's run control keeps beside the store while it drives runs: the Pause and
// Stop flags the runner reads between items and the latest checkpoint to fall back on. Every run is
// kept in the service's run ledger; local storage holds only the pointer to the ledger's run (and a
// record of the earlier forms until it is moved). The steps of a run (starting, progress,
// finishing, failing) share it with the controller that calls them.
import type { CleanupJob, ContentItem, RunCheckpoint } from "../../../engine/index.ts";
import type { LedgerRun } from "../../../engine/index.ts";
import { EarlierRecord } from "./earlier-record.ts";
import type { RunHost } from "./run-host.ts";
import type { PausedRun } from "../run-types.ts";
import { ProgressPace } from "./progress-pace.ts";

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
  /** How the working part's progress reaches the page. */
  readonly progress: ProgressPace;

  /** `earlier` reads (once) a record of the earlier local-storage forms; `pointerStorage` keeps the ledger run's pointer. */
  constructor(
    readonly host: RunHost,
    readonly earlier: EarlierRecord = new EarlierRecord(),
    readonly pointerStorage?: Storage,
  ) {
    this.progress = new ProgressPace(host, () => !this.retired);
  }

  clearFlags(): void {
    this.pauseRequested = false;
    this.stopRequested = false;
  }
}
