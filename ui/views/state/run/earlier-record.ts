// The paused-run record of the earlier forms, kept in the webview's local storage by Tidora before
// every run lived in the service's run ledger: read once as a page starts (either layout,
// paused-run-record.ts and paused-run-whole.ts), moved into the ledger (ledger-restore.ts), then
// removed with every piece. Nothing writes it any more.
import { defaultStorage, pausedRunKeys, readStoredPausedRun } from "./paused-run-record.ts";
import { readWholePausedRun } from "./paused-run-whole.ts";
import type { PausedRun } from "../run-types.ts";

export class EarlierRecord {
  constructor(private readonly storage: Storage | undefined = defaultStorage()) {}

  /** The record of either earlier layout, or undefined when there is none to take. Never throws. */
  read(): PausedRun | undefined {
    return readStoredPausedRun(this.storage)?.record ?? readWholePausedRun(this.storage);
  }

  /** Removes the record with every piece of any generation; storage that refuses holds nothing to take. */
  remove(): void {
    const storage = this.storage;
    if (!storage) return;
    let keys: string[];
    try {
      keys = pausedRunKeys(storage);
    } catch {
      return;
    }
    for (const key of keys) {
      try {
        storage.removeItem(key);
      } catch {
        // Nothing this page can do about it; the record is read as before at the next start.
      }
    }
  }
}
