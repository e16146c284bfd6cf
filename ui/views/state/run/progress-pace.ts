// How often a working run's progress reaches the page: a fast run sends several events per item,
// dozens of items a second, and drawing the run box for each one made the page's work and garbage
// grow with the events rather than with what a person can see. The first event after a quiet spell
// is shown at once; later ones within the same spell are gathered and the newest shown at its end.
// A preview shows every event: it runs in slices that hand the page a turn between two draws.
import type { RunHost } from "./run-host.ts";
import type { QueueItem, RunStatus } from "../run-types.ts";

/** The shortest time between two shown progress updates: twenty a second. */
export const PROGRESS_SHOWN_MS = 50;

interface Shown {
  status: RunStatus;
  queue: QueueItem[];
}

/** One run session's progress, shown at most every PROGRESS_SHOWN_MS. */
export class ProgressPace {
  private pending: Shown | undefined;
  // The page's status and list when the pending progress began: someone else changed them when
  // they differ at its turn (a pause, the part's end), and the older progress then gives way.
  private base: Shown | undefined;
  private shownAt = Number.NEGATIVE_INFINITY;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly host: RunHost,
    private readonly live: () => boolean,
  ) {}

  /** The status and list the next progress builds on: what waits to be shown, else the page's. */
  current(): Shown {
    return this.pending ?? { status: this.host.runStatus(), queue: this.host.queueItems() };
  }

  /**
   * Shows this progress now, or with the next update when one was shown a moment ago; `paced` false
   * shows it now in any case (a preview, whose slices already give the page a turn between draws).
   */
  show(status: RunStatus, queue: QueueItem[], paced = true): void {
    const since = Date.now() - this.shownAt;
    if (!paced) {
      this.drop();
      this.write(status, queue);
      return;
    }
    if (this.pending === undefined && since >= PROGRESS_SHOWN_MS) {
      this.write(status, queue);
      return;
    }
    if (this.pending === undefined) this.base = { status: this.host.runStatus(), queue: this.host.queueItems() };
    this.pending = { status, queue };
    this.timer ??= setTimeout(() => this.flush(), Math.max(0, PROGRESS_SHOWN_MS - since));
  }

  /** Shows what waits at once (before the part's end writes its own status), unless it gave way. */
  flush(): void {
    const pending = this.pending;
    const base = this.base;
    this.drop();
    if (pending === undefined || !this.live()) return;
    if (base && (this.host.runStatus() !== base.status || this.host.queueItems() !== base.queue)) return;
    this.write(pending.status, pending.queue);
  }

  private drop(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.pending = undefined;
    this.base = undefined;
  }

  private write(status: RunStatus, queue: QueueItem[]): void {
    this.host.batch(() => {
      this.host.setRunStatus(status);
      this.host.setQueueItems(queue);
    });
    this.shownAt = Date.now();
  }
}
