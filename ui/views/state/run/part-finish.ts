// The end of a run part that the runner returned from: a stop drops the run, a pause keeps the rest
// for Resume, and a part with every item done is finished in the run ledger (previews too) and
// shown as finished.
import { checkRunItems, claimRun, forEachInSlices, runMetrics, runReport } from "../../../engine/index.ts";
import type { ContentItem, ContentType } from "../../../engine/index.ts";
import type { ArchiveRecord, LedgerRun, LogEntry, RunOutcome } from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import { liveRedditCopies, mergeJobLogs, withRunLines } from "../history-merge.ts";
import { typeBreakdown } from "../labels.ts";
import { finishRun, pauseRun, stopRun } from "../../../engine/index.ts";
import { pausedRunOfPart, summaryOfRun } from "./ledger-part.ts";
import type { LedgerLink } from "./run-part.ts";
import { removeRunPointer } from "./run-pointer.ts";
import { joinTotals } from "./run-part.ts";
import type { RunPart, RunTotals } from "./run-part.ts";
import { applyResults, doneOf, resultOfRun, resultOfSummary } from "./run-results.ts";
import type { RunHost } from "./run-host.ts";
import type { RunSession } from "./run-session.ts";
import { idleRunStatus } from "../run-types.ts";

/** Applies what the part did to the page, then stops, pauses or finishes the run. */
export async function finishPart(session: RunSession, part: RunPart, outcome: RunOutcome): Promise<void> {
  const host = session.host;
  session.progress.flush();
  const activeMs = part.activeBefore + (Date.now() - part.partStart);
  const nextIndex = outcome.paused ? outcome.nextIndex : part.items.length;
  const totals = joinTotals(part, nextIndex, outcome);

  host.batch(() => {
    host.setLogs(withRunLines(outcome.logs, host.logs()));
    const copies = liveRedditCopies(outcome.archiveRecords);
    if (copies.length > 0) host.setSavedCopies([...copies, ...host.savedCopies()]);
    applyResults(host, part.job, outcome.summary, outcome.mutatedItems);
  });

  const link = ledgerOf(part);
  if (outcome.paused && !session.stopRequested) {
    // What a preview checked is the ledger's before the run pauses there.
    await link.checks?.flush().catch(() => undefined);
    // Paused for a quit, the run stays `working` so that the next start goes on with it.
    if (!session.quitRequested) await pauseRun(link.runId, link.driver, activeMs).catch(() => undefined);
  }

  // Stop may also come while the pause is on its way to the ledger: the run is dropped all the same.
  if (outcome.paused && session.stopRequested) {
    await stopRun(link.runId).catch(() => undefined);
    removeRunPointer(session.pointerStorage);
    host.batch(() => {
      host.setPausedRun(undefined);
      host.setRunStatus(idleRunStatus());
      host.setQueueItems([]);
      host.addLog("warning", "Cleanup stopped. Start a fresh run whenever you're ready.");
      session.clearFlags();
    });
    return;
  }

  if (outcome.paused) {
    const record = pausedRunOfPart(part, link, nextIndex, totals.summary, activeMs);
    const left = record.remainingItems.length;
    const doneCount = doneOf(record);
    session.latestCheckpoint = record;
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

  const ledgerRun = await finishInLedger(session, link, activeMs, totals);
  const ledgerResult =
    ledgerRun && !preview ? resultOfRun(ledgerRun, activeMs, await unreplaceableOf(ledgerRun, totals)) : undefined;

  if (session.retired) return;
  const typeCounts = preview ? await countByTypeInSlices(totals.completedItems) : undefined;
  if (session.retired) return;
  const metrics = runMetrics(part.total, part.total, activeMs);
  const planKey = preview ? previewPlanKey(host, part) : part.planKey;
  host.batch(() => {
    host.setPreviewRun(
      typeCounts
        ? {
            planKey,
            count: part.total,
            breakdown: typeBreakdown(typeCounts, part.job.filters.service),
            action: part.job.action,
            createdAt: new Date().toISOString(),
          }
        : undefined,
    );
    session.latestCheckpoint = undefined;
    host.setPausedRun(undefined);
    session.clearFlags();
    host.setRunStatus({
      phase: "done",
      mode: part.mode,
      message: preview ? "Preview ready." : "Cleanup finished.",
      completed: part.total,
      total: part.total,
      planKey,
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
 * The plan a finished preview stands for. A preview resumed from the ledger (after a reload or a
 * restart) knows only the items it had left, so its own key is not the plan's; when the plan on
 * screen is that preview's job over as many items as the preview had, the preview is of that plan,
 * and the next press starts its live run.
 */
function previewPlanKey(host: RunHost, part: RunPart): string {
  if (!part.resumed?.ledger) return part.planKey;
  const sameJob = JSON.stringify({ ...host.job(), dryRun: true }) === JSON.stringify({ ...part.job, dryRun: true });
  return sameJob && host.plan().items.length === part.total ? host.planKey() : part.planKey;
}

/** The part's ledger link; every part that ran has one (a part the ledger refused never runs). */
function ledgerOf(part: RunPart): LedgerLink {
  if (!part.ledger) throw new Error("This run is not kept in the run ledger.");
  return part.ledger;
}

/**
 * Ends a ledger run whose every item is done; its copies are in the ledger already, and a preview's
 * checks are told first. A finish the service refuses because this page no longer drives the run
 * (the service restarted meanwhile) claims the run and finishes it again. Returns the run as the
 * ledger counted it, or nothing when the ledger could not be told (the run stays unfinished there
 * and is offered again at the next start).
 */
async function finishInLedger(
  session: RunSession,
  link: LedgerLink,
  activeMs: number,
  totals: RunTotals,
): Promise<LedgerRun | undefined> {
  const host = session.host;
  // The newest lines are enough for the activity log; the ledger keeps every item's outcome.
  const lines = totals.logs.slice(-200);
  const finish = async () => {
    await link.checks?.flush();
    return finishRun(link.runId, link.driver, activeMs, totals.summary, lines);
  };
  let response: { run: LedgerRun; archiveRecords: ArchiveRecord[]; logs: LogEntry[] };
  try {
    try {
      response = await finish();
    } catch {
      const claimed = await claimRun(link.runId);
      link.driver = claimed.driver;
      if (link.checks) await checkRunItems(link.runId, link.driver, claimed.run.total, activeMs);
      response = await finishRun(link.runId, link.driver, activeMs, totals.summary, lines);
    }
  } catch (error) {
    warnHistoryNotSaved(host, error);
    return undefined;
  }
  removeRunPointer(session.pointerStorage);
  showRecordedHistory(host, response);
  return response.run;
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

// A finished preview's counts per type: tens of thousands of items are counted in slices, so the
// page's finishing render does not also hold the thread for the count.
async function countByTypeInSlices(items: readonly ContentItem[]): Promise<Record<ContentType, number>> {
  const counts: Record<ContentType, number> = { post: 0, comment: 0, message: 0 };
  await forEachInSlices(items, (item) => {
    if (item.type === "post" || item.type === "comment" || item.type === "message") counts[item.type] += 1;
  });
  return counts;
}

/** Shows the saved copies and job logs the service answered with once it had recorded the run. */
function showRecordedHistory(host: RunHost, response: { archiveRecords?: ArchiveRecord[]; logs?: LogEntry[] }): void {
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
