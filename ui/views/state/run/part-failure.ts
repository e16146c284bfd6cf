// A run part that could not go on. Refused by the ledger at its start, nothing ran and the run is
// shown as it was. Failed midway, a part with a checkpoint pauses there so that Resume goes on from
// the item that failed ("Interrupted. Resume from … items left."); one without stops with the error.
import { mergeRunSummaries, runMetrics } from "../../../engine/index.ts";
import { liveRedditCopies, withRunLines } from "../history-merge.ts";
import { pauseRun } from "../../../engine/index.ts";
import { pausedRunOfPart } from "./ledger-part.ts";
import { pushQueueItem, settleActiveItems } from "./queue-items.ts";
import type { RunPart } from "./run-part.ts";
import { applyResults, doneOf, emptySummary, pausedStatusOf } from "./run-results.ts";
import type { RunSession } from "./run-session.ts";
import type { FailureDecision } from "./run-minder.ts";

/** The ledger refused the run (another run is unfinished, another page drives it): nothing ran. */
export function refuseOpen(session: RunSession, part: RunPart, message: string): void {
  const host = session.host;
  const resumed = part.resumed;
  session.clearFlags();
  host.batch(() => {
    if (resumed) {
      host.setPausedRun(resumed);
      host.setRunStatus({ ...pausedStatusOf(resumed), message });
    } else {
      host.setRunStatus({
        phase: "error",
        mode: part.mode,
        message,
        completed: 0,
        total: part.total,
        planKey: part.planKey,
        startedAt: part.startedAt,
        finishedAt: new Date().toISOString(),
      });
    }
    host.addLog("error", message);
  });
}

/**
 * Ends a part the runner threw out of: paused at its checkpoint when there is one (a ledger part
 * always has one), else stopped with the error. `copyNotSaved` shows the message itself as the
 * paused status, since it says why the run paused. With a `decision` (a live run minded while
 * nobody watches), its message is the status, and a run that resumes by itself stays `working` in
 * the ledger rather than paused for the person.
 */
export function failPart(
  session: RunSession,
  part: RunPart,
  message: string,
  copyNotSaved = false,
  decision?: FailureDecision,
): void {
  const host = session.host;
  session.clearFlags();
  const link = part.ledger;
  const now = new Date();
  let checkpoint = session.latestCheckpoint;
  if (link) {
    // The ledger has the run: it pauses at the item that failed, whatever the item's place.
    const activeMs = part.activeBefore + (now.getTime() - part.partStart);
    const partSummary = session.partCheckpoint?.summary;
    const summary = partSummary
      ? mergeRunSummaries(part.job, part.resumed?.summary, partSummary)
      : (part.resumed?.summary ?? mergeRunSummaries(part.job, undefined, emptySummary(part.job)));
    checkpoint = pausedRunOfPart(part, link, link.nextIndex, summary, activeMs);
    session.latestCheckpoint = checkpoint;
    if (!decision?.keepWorking) void pauseRun(link.runId, link.driver, activeMs).catch(() => undefined);
  }
  if (checkpoint) {
    const paused = checkpoint;
    const left = paused.remainingItems.length;
    const completed = doneOf(paused);
    const done = session.partCheckpoint;
    host.batch(() => {
      // What this part finished before the failure is real: show it as a paused part would, so
      // deleted items leave the list and the counters hold, and a resumed run applies only its own.
      if (done) {
        host.setLogs(withRunLines(done.logs, host.logs()));
        const copies = liveRedditCopies(done.archiveRecords);
        if (copies.length > 0) host.setSavedCopies([...copies, ...host.savedCopies()]);
        applyResults(host, part.job, done.summary, done.mutatedItems);
      }
      host.setPausedRun(paused);
      host.setRunStatus({
        phase: "paused",
        mode: part.mode,
        message: decision ? decision.message : copyNotSaved ? message : `Interrupted. Resume from ${left} items left.`,
        ...(decision?.keepWorking
          ? { resumesByItself: true, ...(decision.needsPerson ? { waitsForPerson: true } : {}) }
          : {}),
        completed,
        total: paused.total,
        planKey: part.planKey,
        startedAt: paused.startedAt,
        finishedAt: now.toISOString(),
        ...runMetrics(completed, paused.total, paused.activeMs),
      });
      host.addLog(
        "warning",
        decision?.keepWorking ? `${decision.message} ${message}` : `Cleanup interrupted and can resume: ${message}`,
      );
      host.setQueueItems(
        pushQueueItem(settleActiveItems(host.queueItems()), {
          id: `run-interrupted-${now.getTime()}`,
          label: decision?.retryInMs !== undefined ? "Waiting to try again" : "Cleanup interrupted",
          meta: `${left} items left`,
          content: message,
          status: "error",
        }),
      );
      host.addDiagnostic("error", "Cleanup interrupted with checkpoint", {
        message,
        completed,
        remaining: left,
        total: paused.total,
      });
    });
    return;
  }
  host.batch(() => {
    host.setRunStatus({
      phase: "error",
      mode: part.mode,
      message,
      completed: part.doneBefore,
      total: part.total,
      planKey: part.planKey,
      startedAt: part.startedAt,
      finishedAt: now.toISOString(),
      ...runMetrics(part.doneBefore, part.total, part.activeBefore),
    });
    host.setQueueItems(
      pushQueueItem(settleActiveItems(host.queueItems()), {
        id: `run-error-${now.getTime()}`,
        label: "Cleanup stopped",
        meta: "Run error",
        content: message,
        status: "error",
      }),
    );
    host.addDiagnostic("error", "Cleanup error", {
      message,
      jobId: part.job.id,
      action: part.job.action,
      account: part.account,
      filters: part.job.filters,
    });
    host.addLog("error", message);
  });
}
