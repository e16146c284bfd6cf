// Keeps the paused-run record in local storage in step with the run. A write can fail when the
// webview's storage is full (the record carries every item of the run); the run then goes on, and
// the caller is told once, on the first failure after a success, so it can warn the person.
import { PAUSED_RUN_KEY, PausedRunSerializer, defaultStorage } from "./paused-run-record.ts";
import type { PausedRun } from "./run-types.ts";

/** What a write did: stored; failed for the first time since the last success; failed again. */
export type PausedRunWrite = "stored" | "failed" | "failed-again";

/** Writer of the paused-run record for one page. */
export class PausedRunStorage {
  private failing = false;
  private readonly serializer = new PausedRunSerializer();

  constructor(private readonly storage: Storage | undefined = defaultStorage()) {}

  /** True while the last write failed and no later write succeeded. */
  get unsaved(): boolean {
    return this.failing;
  }

  /**
   * Writes the record. On failure the older record is removed as well, so that a restart can never
   * resume from progress that is out of date and repeat items that are already finished.
   */
  write(record: PausedRun): PausedRunWrite {
    try {
      if (!this.storage) throw new Error("No local storage");
      this.storage.setItem(PAUSED_RUN_KEY, this.serializer.serialize(record));
      this.failing = false;
      return "stored";
    } catch {
      this.removeQuietly();
      const result = this.failing ? "failed-again" : "failed";
      this.failing = true;
      return result;
    }
  }

  /** Removes the record; a run without one has nothing left to warn about. */
  remove(): void {
    this.removeQuietly();
    this.failing = false;
  }

  private removeQuietly(): void {
    try {
      this.storage?.removeItem(PAUSED_RUN_KEY);
    } catch {
      // Storage that cannot be changed holds nothing this page wrote.
    }
  }
}
