// Moving a record of the earlier local-storage forms into the service's run ledger, once, as a
// page starts.
import { recordJobRun } from "../../../engine/index.ts";
import { pauseRun, registerRun } from "../../../engine/index.ts";
import type { EarlierRecord } from "./earlier-record.ts";
import type { PausedRun } from "../run-types.ts";

/**
 * Moves a record of the earlier forms into the service: its remaining items become a paused ledger
 * run (a preview's a paused preview), the finished part of a live run (items, saved copies, log
 * lines, changed copies) is recorded as the run it was, and then the record leaves local storage.
 * A preview's finished part changed nothing and is not recorded. Answers false, changing nothing in
 * storage, when the service cannot take it now (the record stays and is offered as before).
 */
export async function moveIntoLedger(legacy: PausedRun, earlier: EarlierRecord): Promise<boolean> {
  try {
    const driven = legacy.remainingItems.length > 0 ? await registerRun(legacy.job, legacy.remainingItems) : undefined;
    if (!legacy.job.dryRun && (legacy.completedItems.length > 0 || legacy.archiveRecords.length > 0)) {
      await recordJobRun({
        archiveRecords: legacy.archiveRecords,
        items: legacy.completedItems,
        job: legacy.job,
        logs: legacy.logs,
        mutatedItems: legacy.mutatedItems,
        summary: legacy.summary,
      });
    }
    if (driven) await pauseRun(driven.run.runId, driven.driver, legacy.activeMs);
  } catch {
    return false;
  }
  earlier.remove();
  return true;
}
