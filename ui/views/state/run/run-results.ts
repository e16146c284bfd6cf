// What an ended or paused run amounts to on the page: the status a paused run shows, the outcome
// counts of a finished run, and a finished part's changes applied to the loaded items and accounts.
import { makePlanKey, runMetrics } from "../../../engine/index.ts";
import type { CleanupJob, ContentItem, RunSummary } from "../../../engine/index.ts";
import type { LedgerRun } from "../../../engine/index.ts";
import type { RunHost } from "./run-host.ts";
import type { PausedRun, RunResult, RunStatus } from "../run-types.ts";

/** The status a paused run shows when the page opens with it or it is restored while idle. */
export function pausedStatusOf(record: PausedRun): RunStatus {
  const completed = doneOf(record);
  const left = record.ledger ? Math.max(0, record.total - completed) : record.remainingItems.length;
  return {
    phase: "paused",
    mode: record.job.dryRun ? "preview" : "apply",
    message: `Paused with ${left} items left.`,
    completed,
    total: record.total,
    ...runMetrics(completed, record.total, record.activeMs),
    planKey: makePlanKey(record.job, [...record.completedItems, ...record.remainingItems]),
    activeMs: record.activeMs,
    startedAt: record.startedAt,
    finishedAt: record.pausedAt,
  };
}

/** Items of the run finished so far. */
export function doneOf(record: PausedRun): number {
  return record.ledger?.done ?? record.completedItems.length;
}

export function emptySummary(job: CleanupJob): RunSummary {
  return { jobId: job.id, matched: 0, archived: 0, edited: 0, deleted: 0, skipped: 0, dryRun: job.dryRun };
}

/**
 * A finished run's outcome as the ledger counted it. `unreplaceable` posts (the run's summary says
 * how many) were deleted without a replacement, or, in a Replace-only run, left: the ledger keeps
 * those as skipped, the result counts them apart.
 */
export function resultOfRun(run: LedgerRun, tookMs: number, unreplaceable = 0): RunResult {
  const { counts } = run;
  const left = run.action === "edit" ? Math.min(unreplaceable, counts.skipped) : 0;
  return {
    runId: run.runId,
    saved: counts.copied,
    replaced: counts.replaced,
    deleted: counts.deleted,
    skipped: counts.skipped - left,
    failed: counts.failed,
    ...(unreplaceable > 0 ? { unreplaceable, action: run.action } : {}),
    tookMs,
  };
}

/** A finished run's outcome from its summary, for runs the ledger does not keep. */
export function resultOfSummary(job: CleanupJob, summary: RunSummary, tookMs: number): RunResult {
  const replaced = Math.max(0, summary.edited - (job.action === "editDelete" ? summary.deleted : 0));
  const unreplaceable = summary.unreplaceable ?? 0;
  return {
    saved: job.action === "archive" ? summary.archived : 0,
    replaced,
    deleted: summary.deleted,
    skipped: summary.skipped,
    failed: 0,
    ...(unreplaceable > 0 ? { unreplaceable, action: job.action } : {}),
    tookMs,
  };
}

/** Puts a finished part's changed copies in place of the loaded items and counts it on the account. */
export function applyResults(host: RunHost, job: CleanupJob, summary: RunSummary, mutated: ContentItem[]): void {
  if (job.dryRun) return;
  if (mutated.length > 0) {
    const changed = new Map(mutated.map((item) => [item.id, item]));
    host.setItems(host.items().map((item) => changed.get(item.id) ?? item));
  }
  const accountId = job.filters.accountId;
  const accounts = host.allAccounts();
  if (accounts.some((account) => account.id === accountId)) {
    const now = new Date().toISOString();
    host.setAllAccounts(
      accounts.map((account) =>
        account.id === accountId
          ? {
              ...account,
              archivedCount: (account.archivedCount ?? 0) + summary.archived,
              deletedCount: (account.deletedCount ?? 0) + summary.deleted,
              lastRunAt: now,
            }
          : account,
      ),
    );
  }
  if (host.selectedAccount()?.id.startsWith("reddit-live:")) host.refreshReddit();
}
