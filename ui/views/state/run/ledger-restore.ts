// Moving a record of the earlier local-storage layout into the service's run ledger, once, as a
// page starts.
import { recordJobRun } from "../../../engine/index.ts";
import { pauseRun, registerRun } from "../../../engine/index.ts";
import type { PausedRunStorage } from "./paused-run-storage.ts";
import type { PausedRun } from "../run-types.ts";

/**
 * Moves a record of the earlier layout into the service: its finished part (items, saved copies,
 * log lines, changed copies) is recorded as a run, its remaining items become a paused ledger run,
 * and then the record leaves local storage. Answers false, changing nothing in storage, when the
 * service cannot take it now (the record stays and is offered as before).
 */
export async function moveIntoLedger(legacy: PausedRun, storage: PausedRunStorage): Promise<boolean> {
  try {
    const driven = legacy.remainingItems.length > 0 ? await registerRun(legacy.job, legacy.remainingItems) : undefined;
    if (legacy.completedItems.length > 0 || legacy.archiveRecords.length > 0) {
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
  storage.remove();
  return true;
}
