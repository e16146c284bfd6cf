// How far a preview got, kept in the run ledger as it goes. A preview checks thousands of items a
// second without asking anyone, so it does not tell the ledger item by item: it tells it the
// position it has checked up to, with at most one request on its way; a newer position waits for
// that answer and goes next, so the requests follow the preview at the service's pace whatever
// the preview's. A preview survives a reload or a service restart with what the ledger heard.
import { checkRunItems } from "../../../engine/index.ts";

const retryAfterMs = 500;

export class PreviewChecks {
  private sent = 0;
  private wanted = 0;
  private sending: Promise<void> | undefined;
  private failedAt = Number.NEGATIVE_INFINITY;

  /** `driver()` is read at each request: a part that claimed the run again sends its new token. */
  constructor(
    private readonly runId: number,
    private readonly driver: () => string,
    private readonly activeMs: () => number,
  ) {}

  /** The preview has checked every item before position `upto`. */
  note(upto: number): void {
    if (upto <= this.wanted) return;
    this.wanted = upto;
    // After a failure the service gets a moment before the next try, not one request per item.
    if (!this.sending && Date.now() - this.failedAt >= retryAfterMs) this.sending = this.pump();
  }

  /** Resolves once the ledger has heard the newest position; rejects with the service's failure. */
  async flush(): Promise<void> {
    await this.sending;
    if (this.sent < this.wanted) await this.send(this.wanted);
  }

  private async pump(): Promise<void> {
    try {
      while (this.sent < this.wanted) await this.send(this.wanted);
    } catch {
      // The service did not take it (it may be restarting): a later note or the flush tries again.
      this.failedAt = Date.now();
    } finally {
      this.sending = undefined;
    }
  }

  private async send(upto: number): Promise<void> {
    await checkRunItems(this.runId, this.driver(), upto, this.activeMs());
    this.sent = Math.max(this.sent, upto);
  }
}
