// The start of a run part at a press of Run: what it works on (the paused run it resumes, the failed
// items it retries, the preview it promotes to a live run, or the plan on screen), fixed at the
// press, and the "planning" status shown while it gets ready.
import { makePlanKey, runMetrics } from "../../../engine/index.ts";
import type { CleanupJob } from "../../../engine/index.ts";
import { actionLabels } from "../labels.ts";
import type { RunHost } from "./run-host.ts";
import { indexByRemoteId } from "./run-part.ts";
import { doneOf } from "./run-results.ts";
import type { RunPart } from "./run-part.ts";
import type { RunSession } from "./run-session.ts";
import type { RunMode } from "../run-types.ts";

/** Fixes the part a press of Run works on, resets the session's flags and shows it as planning. */
export function beginPart(session: RunSession): RunPart {
  const host = session.host;
  const status = host.runStatus();
  const paused = host.pausedRun();
  const resumed = status.phase === "paused" && paused ? paused : undefined;
  const job = host.job();
  const plan = host.plan();
  const retry = resumed ? undefined : session.pendingRetry;
  session.pendingRetry = undefined;
  const promoting = !resumed && !retry && job.dryRun && host.previewRun()?.planKey === host.planKey();
  const runJob = resumed ? resumed.job : retry ? retry.job : promoting ? { ...job, dryRun: false } : job;
  const mode: RunMode = runJob.dryRun ? "preview" : "apply";
  const items = resumed ? resumed.remainingItems : retry ? retry.items : plan.items;
  const part: RunPart = {
    ...(retry ? { retryOf: retry.retryOf } : {}),
    resumed,
    job: runJob,
    mode,
    items,
    byRemoteId: indexByRemoteId(items),
    total: resumed ? resumed.total : items.length,
    doneBefore: resumed ? doneOf(resumed) : 0,
    activeBefore: resumed ? resumed.activeMs : 0,
    startedAt: resumed ? resumed.startedAt : new Date().toISOString(),
    // The plan on screen has its key worked out already; only another job or list needs its own.
    planKey:
      runJob === job && items === plan.items
        ? host.planKey()
        : makePlanKey(runJob, resumed ? [...resumed.completedItems, ...resumed.remainingItems] : items),
    partStart: Date.now(),
    account: accountText(host, runJob),
  };

  session.pauseRequested = false;
  session.stopRequested = false;
  session.latestCheckpoint = resumed;
  session.partCheckpoint = undefined;
  host.batch(() => {
    // The status leaves `paused` before `pausedRun` is cleared, so the stored record stays.
    host.setRunStatus({
      phase: "planning",
      mode,
      message: resumed
        ? "Resuming cleanup."
        : mode === "preview"
          ? "Preparing preview."
          : `Preparing ${actionLabels[runJob.action].toLowerCase()} run.`,
      completed: part.doneBefore,
      total: part.total,
      planKey: part.planKey,
      startedAt: part.startedAt,
      ...runMetrics(part.doneBefore, part.total, part.activeBefore),
    });
    host.setPausedRun(undefined);
    if (!resumed) host.setQueueItems([]);
    host.addDiagnostic(
      "info",
      resumed ? "Cleanup resumed" : mode === "preview" ? "Preview started" : "Cleanup started",
      {
        jobId: runJob.id,
        mode,
        action: runJob.action,
        account: part.account,
        filters: runJob.filters,
        itemCount: part.total,
        remainingItems: items.length,
        archiveFirst: runJob.archiveFirst,
      },
    );
    host.addLog("info", resumed ? "Resuming paused cleanup." : "Preparing cleanup plan.");
  });
  return part;
}

function accountText(host: RunHost, job: CleanupJob): string {
  const account = host.selectedAccount();
  return account ? `${account.displayName} (${account.id})` : job.filters.accountId;
}
