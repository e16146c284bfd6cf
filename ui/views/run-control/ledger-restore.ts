// Bringing an unfinished run back as a page starts: the paused status of a run read from the
// ledger, and moving a record of the earlier local-storage layout into the ledger once.
import { recordJobRun, runMetrics } from "../../engine/index.ts";
import { pauseRun, registerRun } from "./ledger-api.ts";
import type { LedgerRun } from "./ledger-api.ts";
import type { PausedRunStorage } from "./paused-run-storage.ts";
import type { PausedRun, RunStatus } from "./run-types.ts";

/** The status shown for an unfinished ledger run, before its items have loaded. */
export function pausedStatusOfRun(run: LedgerRun): RunStatus {
  return {
    phase: "paused",
    mode: "apply",
    message: `Paused with ${run.remaining} items left.`,
    completed: run.done,
    total: run.total,
    ...runMetrics(run.done, run.total, run.activeMs),
    activeMs: run.activeMs,
    startedAt: run.startedAt,
    finishedAt: run.updatedAt,
  };
}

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
