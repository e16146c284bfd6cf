// The end of a run part that the runner returned from: a stop drops the run, a pause keeps the rest
// for Resume, and a part with every item done is recorded (in the ledger, or with the local API
// service for runs the ledger does not keep) and shown as finished.
import { countByType, listJobLogs, recordJobRun, runMetrics, runReport } from "../../../engine/index.ts";
import type { LedgerRun, RecordedRunResponse, RunOutcome } from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import { liveRedditCopies, mergeJobLogs, withRunLines } from "../history-merge.ts";
import { typeBreakdown } from "../labels.ts";
import { finishRun, pauseRun, stopRun } from "../../../engine/index.ts";
import { pausedRunOfPart, summaryOfRun } from "./ledger-part.ts";
import type { LedgerLink } from "./run-part.ts";
import { removeRunPointer } from "./run-pointer.ts";
import { joinTotals, pausedRunOf } from "./run-part.ts";
import type { RunPart, RunTotals } from "./run-part.ts";
import { applyResults, doneOf, resultOfRun, resultOfSummary } from "./run-results.ts";
import type { RunHost } from "./run-host.ts";
import type { RunSession } from "./run-session.ts";
import { idleRunStatus } from "../run-types.ts";
import type { RunResult } from "../run-types.ts";

/** Applies what the part did to the page, then stops, pauses or finishes the run. */
export async function finishPart(session: RunSession, part: RunPart, outcome: RunOutcome): Promise<void> {
  const host = session.host;
  const activeMs = part.activeBefore + (Date.now() - part.partStart);
  const nextIndex = outcome.paused ? outcome.nextIndex : part.items.length;
  const totals = joinTotals(part, nextIndex, outcome);

  host.batch(() => {
    host.setLogs(withRunLines(outcome.logs, host.logs()));
    const copies = liveRedditCopies(outcome.archiveRecords);
    if (copies.length > 0) host.setSavedCopies([...copies, ...host.savedCopies()]);
    applyResults(host, part.job, outcome.summary, outcome.mutatedItems);
  });

  if (outcome.paused && session.stopRequested) {
    if (part.ledger) {
      await stopRun(part.ledger.runId).catch(() => undefined);
      removeRunPointer(session.pointerStorage);
    }
    host.batch(() => {
      host.setPausedRun(undefined);
      host.setRunStatus(idleRunStatus());
      host.setQueueItems([]);
      host.addLog("warning", "Cleanup stopped. Start a fresh run whenever you're ready.");
      session.clearFlags();
      session.removeRecord();
    });
    return;
  }

  if (outcome.paused) {
    const link = part.ledger;
    // Paused for a quit, the run stays `working` so that the next start goes on with it.
    if (link && !session.quitRequested) await pauseRun(link.runId, link.driver, activeMs).catch(() => undefined);
    const record = link
      ? pausedRunOfPart(part, link, nextIndex, totals.summary, activeMs)
      : pausedRunOf(part, `paused-${part.job.id}`, nextIndex, outcome, activeMs);
    const left = record.remainingItems.length;
    const doneCount = doneOf(record);
    session.latestCheckpoint = record;
    session.writeRecord(record);
    host.batch(() => {
      host.setPausedRun(record);
      host.setRunStatus({
        phase: "paused",
        mode: part.mode,
        message: session.quitRequested
          ? `Paused for quitting with ${left} items left; the run goes on at the next start.`
          : `Paused with ${left} items left.`,
        completed: doneCount,
        total: part.total,
        planKey: part.planKey,
        startedAt: part.startedAt,
        finishedAt: new Date().toISOString(),
        ...runMetrics(doneCount, part.total, activeMs),
      });
      host.addLog("warning", `Cleanup paused with ${left} items left.`);
      session.clearFlags();
    });
    return;
  }

  const preview = part.mode === "preview";
  host.setRunStatus({
    phase: "saving",
    mode: part.mode,
    message: preview ? "Saving preview history." : "Saving cleanup history.",
    completed: part.total,
    total: part.total,
    planKey: part.planKey,
    startedAt: part.startedAt,
    ...runMetrics(part.total, part.total, activeMs),
  });

  const recordedBefore = part.ledger ? false : await alreadyRecorded(part);
  if (session.retired) return;
  let ledgerResult: RunResult | undefined;
  let ledgerRun: LedgerRun | undefined;
  if (part.ledger) {
    ledgerRun = await finishInLedger(session, part.ledger, activeMs, totals);
    if (ledgerRun) ledgerResult = resultOfRun(ledgerRun, activeMs, await unreplaceableOf(ledgerRun, totals));
  } else if (recordedBefore) {
    host.addLog("info", "This cleanup was already saved in local history before Tidora closed.");
  } else {
    try {
      const response = await recordJobRun({
        archiveRecords: totals.archiveRecords,
        items: totals.completedItems,
        job: part.job,
        logs: totals.logs,
        mutatedItems: totals.mutatedItems,
        summary: totals.summary,
      });
      showRecordedHistory(host, response);
    } catch (error) {
      warnHistoryNotSaved(host, error);
    }
  }

  if (session.retired) return;
  const metrics = runMetrics(part.total, part.total, activeMs);
  host.batch(() => {
    host.setPreviewRun(
      preview
        ? {
            planKey: part.planKey,
            count: part.total,
            breakdown: typeBreakdown(countByType(totals.completedItems), part.job.filters.service),
            action: part.job.action,
            createdAt: new Date().toISOString(),
          }
        : undefined,
    );
    session.latestCheckpoint = undefined;
    host.setPausedRun(undefined);
    session.removeRecord();
    session.clearFlags();
    host.setRunStatus({
      phase: "done",
      mode: part.mode,
      message: preview ? "Preview ready." : "Cleanup finished.",
      completed: part.total,
      total: part.total,
      planKey: part.planKey,
      startedAt: part.startedAt,
      finishedAt: new Date().toISOString(),
      ...metrics,
      ...(preview ? {} : { result: ledgerResult ?? resultOfSummary(part.job, totals.summary, activeMs) }),
    });
    // A ledger run's counts are the ledger's, the one source every view of the run reads.
    host.addDiagnostic("info", preview ? "Preview finished" : "Cleanup finished", {
      summary: ledgerRun ? summaryOfRun(ledgerRun, part.job) : totals.summary,
      archiveRecords: totals.archiveRecords.length,
      mutatedItems: totals.mutatedItems.length,
      itemsPerSecond: metrics.itemsPerSecond,
    });
  });
}

/**
 * Ends a ledger run whose every item is done; its copies are in the ledger already. Returns the
 * run as the ledger counted it, or nothing when the ledger could not be told.
 */
async function finishInLedger(
  session: RunSession,
  link: LedgerLink,
  activeMs: number,
  totals: RunTotals,
): Promise<LedgerRun | undefined> {
  const host = session.host;
  let result: LedgerRun | undefined;
  try {
    // The newest lines are enough for the activity log; the ledger keeps every item's outcome.
    const response = await finishRun(link.runId, link.driver, activeMs, totals.summary, totals.logs.slice(-200));
    removeRunPointer(session.pointerStorage);
    result = response.run;
    showRecordedHistory(host, response);
  } catch (error) {
    warnHistoryNotSaved(host, error);
  }
  return result;
}

/**
 * The posts of a ledger run that could not be replaced, as its report counts them (the parts run
 * before a restart of the page included); the page's own count when the report cannot be read.
 */
async function unreplaceableOf(run: LedgerRun, totals: RunTotals): Promise<number> {
  try {
    const counts = (await runReport(run.runId, "all", 0, 1, true)).counts;
    if (counts) return counts.cannotBeReplaced + counts.deletedWithoutReplacement;
  } catch {
    // The run's own summary below.
  }
  return totals.summary.unreplaceable ?? 0;
}

/** Shows the saved copies and job logs the service answered with once it had recorded the run. */
function showRecordedHistory(host: RunHost, response: Pick<RecordedRunResponse, "archiveRecords" | "logs">): void {
  host.batch(() => {
    if (Array.isArray(response.archiveRecords)) host.setSavedCopies(liveRedditCopies(response.archiveRecords));
    if (Array.isArray(response.logs)) host.setLogs(mergeJobLogs(response.logs, host.logs()));
  });
}

function warnHistoryNotSaved(host: RunHost, error: unknown): void {
  host.addLog(
    "warning",
    `Cleanup finished, but local history was not saved: ${failureText(error, "Unable to save run history.")}`,
  );
}

/**
 * True when the run being finished is a resumed record with nothing left to do whose lines the
 * service's job logs already hold: the app closed while the run was being recorded, after the
 * service had stored it. Any doubt (no lines, the service not answering) answers false, so a run is
 * sent again rather than lost.
 */
async function alreadyRecorded(part: RunPart): Promise<boolean> {
  const last = part.resumed && part.items.length === 0 ? part.resumed.logs.at(-1) : undefined;
  if (!last) return false;
  try {
    return (await listJobLogs(100)).some((entry) => entry.id === last.id);
  } catch {
    return false;
  }
}
