// A part of a run kept in the service's run ledger: the paused-run value the page shows for it,
// built from the part when it pauses or from the ledger when a page starts, without copying the
// run's growing lists (the ledger has them).
import { forEachInSlices } from "../../../engine/index.ts";
import type { CleanupJob, ContentItem, RunSummary } from "../../../engine/index.ts";
import type { LedgerItem, LedgerRun } from "../../../engine/index.ts";
import type { LedgerLink, RunPart } from "./run-part.ts";
import type { PausedRun } from "../run-types.ts";

/** The run's summary as far as the ledger's counts tell it. */
export function summaryOfRun(run: LedgerRun, job: CleanupJob = run.job): RunSummary {
  const { counts } = run;
  const changed = counts.replaced + counts.deleted;
  return {
    jobId: job.id,
    matched: run.done,
    archived: run.savesCopies ? counts.copied + changed : 0,
    edited: job.action === "edit" || job.action === "editDelete" ? changed : 0,
    deleted: counts.deleted,
    skipped: counts.skipped,
    dryRun: run.preview === true,
  };
}

function emptyLists(): Pick<PausedRun, "completedItems" | "archiveRecords" | "logs" | "mutatedItems"> {
  return { completedItems: [], archiveRecords: [], logs: [], mutatedItems: [] };
}

/**
 * The paused run of a ledger run read when the page starts: its open items, in run order (none yet
 * while `itemsPending`, so the run can be shown before its items have loaded).
 */
export function pausedRunOfLedger(run: LedgerRun, open: readonly LedgerItem[], itemsPending = false): PausedRun {
  return {
    id: `paused-${run.jobId}`,
    job: run.job,
    ...emptyLists(),
    remainingItems: open.map((entry) => entry.item),
    summary: summaryOfRun(run),
    total: run.total,
    activeMs: run.activeMs,
    startedAt: run.startedAt,
    pausedAt: run.updatedAt,
    ledger: { runId: run.runId, done: run.done, positions: open.map((entry) => entry.position), itemsPending },
  };
}

/** The paused run of a ledger part whose items before `nextIndex` are finished. */
export function pausedRunOfPart(
  part: RunPart,
  link: LedgerLink,
  nextIndex: number,
  summary: RunSummary,
  activeMs: number,
): PausedRun {
  const remaining = part.items.slice(nextIndex);
  return {
    id: `paused-${part.job.id}`,
    job: part.job,
    ...emptyLists(),
    remainingItems: remaining,
    summary,
    total: part.total,
    activeMs,
    startedAt: part.startedAt,
    pausedAt: new Date().toISOString(),
    ledger: {
      runId: link.runId,
      done: part.doneBefore + nextIndex,
      positions: remaining.map((item) => link.positions.get(item) ?? -1),
      driver: link.driver,
    },
  };
}

/**
 * The positions of a part's items: the resumed run's, or their order in a new run. Made in slices
 * of the page's thread, since a part may hold a whole history of items.
 */
export async function positionsOf(
  items: readonly ContentItem[],
  resumed: PausedRun | undefined,
): Promise<Map<ContentItem, number>> {
  const positions = new Map<ContentItem, number>();
  const known = resumed?.ledger?.positions;
  let index = 0;
  await forEachInSlices(items, (item) => {
    positions.set(item, known?.[index] ?? index);
    index += 1;
  });
  return positions;
}
