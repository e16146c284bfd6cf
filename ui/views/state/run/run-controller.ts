// Run control: turns the composed job and its plan into a preview or a live run, lets the person
// pause or stop between items, keeps every run (previews and runs of the stand-in connector too) in
// the service's run ledger so that it can be resumed, also after a restart, and finishes it there. All of it runs on the page's single thread; the runner
// awaits each request, and Pause and Stop only set flags that the runner reads between items. The
// steps of a part live beside it: part-start, part-progress, part-finish and part-failure.
import { classifyRunFailure, claimRun, onlyKeptSince, pauseRun, runCleanup } from "../../../engine/index.ts";
import type { Connector, RunOutcome, RunProgress } from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import { allRunItems, runHead, stopRun, unfinishedRun } from "../../../engine/index.ts";
import type { CleanupJob, ContentItem, LedgerRun } from "../../../engine/index.ts";
import { CopyNotSavedError, ledgerConnector } from "./ledger-connector.ts";
import { linkOf, openLedger } from "./ledger-open.ts";
import { pausedRunOfLedger } from "./ledger-part.ts";
import { moveIntoLedger } from "./ledger-restore.ts";
import { failPart, refuseOpen } from "./part-failure.ts";
import { finishPart } from "./part-finish.ts";
import { keepCheckpoint, showProgress } from "./part-progress.ts";
import { beginPart } from "./part-start.ts";
import { EarlierRecord } from "./earlier-record.ts";
import type { RunHost } from "./run-host.ts";
import type { RunPart } from "./run-part.ts";
import { removeRunPointer } from "./run-pointer.ts";
import { pausedStatusOf } from "./run-results.ts";
import { RunMinder } from "./run-minder.ts";
import { pushQueueItem } from "./queue-items.ts";
import { RunSession } from "./run-session.ts";
import { idleRunStatus, isWorkingPhase } from "../run-types.ts";

/** Run, Pause and Stop for one page, with the bookkeeping it keeps beside the store. */
export class RunController {
  private readonly session: RunSession;
  /** Keeps live runs going through faults that pass by themselves, and resumes interrupted ones. */
  readonly minder: RunMinder;
  private partEnded: (() => void) | undefined;
  /** Told when a live run stops to wait for the person, with the reason (for a notification). */
  onNeedsPerson: ((reason: string) => void) | undefined;
  /** Told of every progress event of a run (a scheduled run counts Reddit's refusals in a row). */
  onProgressEvent: ((event: RunProgress) => void) | undefined;

  /**
   * Every run is kept in the service's run ledger; local storage holds only its pointer (in
   * `pointerStorage`). `earlier` is a record of the earlier local-storage forms, moved once.
   */
  constructor(
    private readonly host: RunHost,
    earlier: EarlierRecord = new EarlierRecord(),
    pointerStorage?: Storage,
  ) {
    this.session = new RunSession(host, earlier, pointerStorage);
    this.minder = new RunMinder(pointerStorage);
    this.minder.pollSignIn = () => host.refreshReddit();
  }

  /**
   * Retires the controller when its page closes: a run still under way stops before its next item
   * and from then on changes nothing, neither the store nor local storage.
   */
  dispose(): void {
    this.session.retired = true;
    this.minder.cancel();
  }

  /**
   * For quitting Tidora during a live run: the run stops after the current step and stays
   * `working` in the ledger, so the next start resumes it by itself. Resolves once nothing runs;
   * at once when no run works.
   */
  pauseForQuit(): Promise<void> {
    const session = this.session;
    this.minder.cancel();
    session.quitRequested = true;
    if (!isWorkingPhase(this.host.runStatus().phase)) return Promise.resolve();
    session.pauseRequested = true;
    return new Promise((resolve) => {
      const earlier = this.partEnded;
      this.partEnded = () => {
        earlier?.();
        resolve();
      };
    });
  }

  /**
   * Starts a preview or a live run, promotes a matching preview to its live run, or resumes the
   * paused run. Never throws: failures end up in the run status, the queue and the activity log.
   */
  async onRun(): Promise<void> {
    try {
      await this.runPart();
    } finally {
      const ended = this.partEnded;
      this.partEnded = undefined;
      ended?.();
    }
  }

  private async runPart(): Promise<void> {
    const session = this.session;
    const status = this.host.runStatus();
    const phase = status.phase;
    if (isWorkingPhase(phase) || session.quitRequested) return;
    // A run offered from the ledger resumes once its items have loaded: a Resume pressed before is
    // kept and done then, and the box says so.
    if (phase === "paused" && this.host.pausedRun()?.ledger?.itemsPending) {
      session.resumeWanted = true;
      this.host.setRunStatus({ ...status, message: "Resume will start as soon as the run's items have loaded." });
      return;
    }
    if (phase === "paused" && !this.host.pausedRun()) return;
    session.resumeWanted = false;
    this.minder.cancel();
    const cause = session.resumeCause;
    session.resumeCause = undefined;
    let part: RunPart;
    try {
      part = beginPart(session);
    } catch (error) {
      this.host.addLog("error", failureText(error, "Unable to start the cleanup."));
      return;
    }
    // A resume by itself says why in the status line while the run gets ready.
    if (cause) this.host.setRunStatus({ ...this.host.runStatus(), message: cause });
    let connector: Connector = this.host.connectorFor(part.job);
    try {
      part.ledger = await openLedger(part, session.pointerStorage);
      session.offeredRun = undefined;
      // A record of the earlier forms that the ledger could not take at the start is the ledger's now.
      if (part.resumed && !part.resumed.ledger) session.earlier.remove();
    } catch (error) {
      if (!session.retired)
        refuseOpen(session, part, failureText(error, "Tidora could not keep this run in its ledger."));
      return;
    }
    if (session.retired) return;
    // A preview calls no connector: its items are only checked, and the ledger refuses any step of them.
    if (part.mode === "apply") connector = ledgerConnector(connector, linkOf(part, part.ledger));
    if (cause) {
      const now = Date.now();
      this.host.batch(() => {
        this.host.addLog("info", cause);
        this.host.setQueueItems(
          pushQueueItem(this.host.queueItems(), {
            id: `run-resumed-${now}`,
            label: "Resumed by itself",
            meta: new Date(now).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" }),
            content: cause,
            status: "done",
          }),
        );
      });
    }
    let outcome: RunOutcome;
    try {
      const plan = { ...this.host.plan(), job: part.job, items: part.items };
      const running = part;
      outcome = await runCleanup(plan, connector, {
        shouldPause: () => session.retired || session.pauseRequested || session.stopRequested,
        onProgress: (event) => {
          showProgress(session, running, event);
          this.onProgressEvent?.(event);
        },
        onCheckpoint: (checkpoint) => {
          this.minder.noteProgress();
          keepCheckpoint(session, running, checkpoint);
        },
      });
    } catch (error) {
      if (!session.retired) this.failed(part, error);
      return;
    }
    if (session.retired) return;
    try {
      await finishPart(session, part, outcome);
    } catch (error) {
      this.host.addLog("error", failureText(error, "Unable to finish the cleanup."));
    }
    if (this.host.runStatus().phase !== "paused") this.minder.runEnded();
  }

  // A part the runner threw out of. A live ledger run that nobody asked to pause or stop is minded:
  // it waits out what passes by itself and resumes, or says what it needs of the person.
  private failed(part: RunPart, error: unknown): void {
    const session = this.session;
    session.progress.flush();
    const text = failureText(error, "Cleanup failed.");
    const copyNotSaved = error instanceof CopyNotSavedError;
    const minded = part.ledger !== undefined && !session.pauseRequested && !session.stopRequested;
    const decision = minded
      ? this.minder.afterFailure(copyNotSaved ? "diskFull" : classifyRunFailure(error), text)
      : undefined;
    failPart(session, part, text, copyNotSaved, decision);
    if (decision?.retryInMs !== undefined) {
      const cause = decision.cause;
      this.minder.schedule(decision.retryInMs, () => void this.resumeByItself(cause));
    }
    if (decision?.needsPerson) this.onNeedsPerson?.(decision.needsPerson);
  }

  /**
   * Resumes the paused run without a click: after a wait, a new sign-in, or at the page's start for
   * a run left `working`. Does nothing once the person paused or stopped it, or the page closed.
   */
  async resumeByItself(cause: string | undefined): Promise<void> {
    const session = this.session;
    const status = this.host.runStatus();
    if (session.retired || status.phase !== "paused" || !this.host.pausedRun()) return;
    session.resumeCause = cause;
    await this.onRun();
  }

  /** The Reddit sign-in is valid again: a run that waited for it goes on. */
  signInBack(): void {
    if (!this.minder.waitingForSignIn) return;
    const cause = this.minder.signInCause;
    this.minder.cancel();
    void this.resumeByItself(cause);
  }

  /** Asks a working live run to stop after the current item and keep the rest for later. */
  onPause(): void {
    const status = this.host.runStatus();
    if (status.phase === "paused" && status.resumesByItself) return this.holdForPerson();
    if (!isWorkingPhase(status.phase)) return;
    this.session.pauseRequested = true;
    this.host.batch(() => {
      this.host.setRunStatus({ ...status, message: "Pausing after the current item finishes.", pauseRequested: true });
      this.host.addLog("warning", "Pause requested. Cleanup will stop after the current item.");
    });
  }

  // Pause pressed while the run waits to resume by itself: it stays paused until Resume.
  private holdForPerson(): void {
    this.minder.cancel();
    const status = this.host.runStatus();
    const record = this.host.pausedRun();
    const ledger = record?.ledger;
    if (ledger) {
      const runId = ledger.runId;
      void (async () => {
        const driver = ledger.driver ?? (await claimRun(runId)).driver;
        await pauseRun(runId, driver, record.activeMs);
      })().catch(() => undefined);
    }
    const left = record?.remainingItems.length ?? Math.max(0, status.total - status.completed);
    this.host.batch(() => {
      this.host.setRunStatus({ ...status, message: `Paused with ${left} items left.`, resumesByItself: false });
      this.host.addLog("warning", `Cleanup paused with ${left} items left.`);
    });
  }

  /** Drops the run: a working run ends after the current item, a paused run is forgotten at once. */
  onStop(): void {
    const session = this.session;
    this.minder.runEnded();
    session.stopRequested = true;
    session.pauseRequested = true;
    session.latestCheckpoint = undefined;
    const status = this.host.runStatus();
    const waiting = this.host.pausedRun()?.ledger?.runId ?? session.offeredRun?.runId;
    session.offeredRun = undefined;
    if (waiting !== undefined && !isWorkingPhase(status.phase)) {
      void stopRun(waiting).catch(() => undefined);
      removeRunPointer(session.pointerStorage);
    }
    this.host.batch(() => {
      this.host.setPausedRun(undefined);
      this.host.setRunStatus(
        isWorkingPhase(status.phase)
          ? { ...status, message: "Stopping after the current item finishes.", pauseRequested: true }
          : idleRunStatus(),
      );
      this.host.setQueueItems([]);
      this.host.addLog("warning", "Cleanup stopped. You can start a fresh run.");
    });
  }

  /**
   * Keeps the shown run in step with `pausedRun`; called whenever it or the run phase changes. A
   * paused run found while idle (as at the start of the page) restores its job and shows as paused.
   */
  syncPausedRun(): void {
    const record = this.host.pausedRun();
    const status = this.host.runStatus();
    if (record) {
      if (status.phase === "idle") {
        this.host.batch(() => {
          // The preview toggle stays as the person set it; the run keeps its own job.
          this.host.setJob({ ...record.job, dryRun: this.host.job().dryRun });
          this.host.setRunStatus(pausedStatusOf(record));
        });
      }
    }
  }

  /**
   * Returns a finished or failed run to idle once it no longer describes the plan on screen: its
   * plan key differs from the current one, or, for a preview, no finished preview matches it.
   */
  clearStaleResult(): void {
    const status = this.host.runStatus();
    if (status.phase !== "done" && status.phase !== "error") return;
    // A live run's result stays until the person starts something else or dismisses it.
    if (status.phase === "done" && status.mode === "apply") return;
    const current = this.host.planKey();
    // A finished preview stays while the person keeps items from it by hand, tick by tick.
    const describes = (key: string) =>
      key === current || (status.phase === "done" && status.mode === "preview" && onlyKeptSince(key, current));
    const preview = this.host.previewRun();
    const stale =
      (status.planKey !== undefined && status.planKey !== "" && !describes(status.planKey)) ||
      (status.mode === "preview" && (preview === undefined || !describes(preview.planKey)));
    if (stale) this.host.setRunStatus(idleRunStatus());
  }

  /**
   * Offers the run this computer left unfinished, as the page starts: a record of the earlier
   * local-storage forms is moved into the ledger first (one the service cannot take now is offered
   * as it was, and moved at a later start); then the ledger's unfinished run shows as paused at once
   * and its items load behind it. With `accountId` (the person chose that account), that account's
   * unfinished run is the one offered.
   */
  async restore(accountId?: string): Promise<void> {
    const session = this.session;
    const legacy = session.earlier.read();
    // Pieces of an earlier record that cannot be read are of no use to anyone: they go.
    if (!legacy) session.earlier.remove();
    if (legacy && !(await moveIntoLedger(legacy, session.earlier))) {
      if (!session.retired) this.host.setPausedRun(legacy);
      return;
    }
    let run: LedgerRun | undefined;
    try {
      run = await unfinishedRun(undefined, accountId);
    } catch {
      return; // A service that does not answer has nothing to offer yet.
    }
    if (session.retired || this.host.pausedRun() || this.host.runStatus().phase !== "idle") return;
    if (!run) {
      removeRunPointer(session.pointerStorage);
      return;
    }
    session.offeredRun = run;
    const offered = run;
    // Shown at once (as the earlier stored record was); the items follow.
    this.host.setPausedRun(pausedRunOfLedger(offered, [], true));
    if (offered.state === "working") {
      this.host.setRunStatus({
        ...this.host.runStatus(),
        message: `Picking up the interrupted run: ${offered.remaining} items left.`,
        resumesByItself: true,
      });
    }
    try {
      const open = await allRunItems(offered.runId, "open");
      if (session.retired || session.offeredRun !== offered || this.host.runStatus().phase !== "paused") return;
      this.host.setPausedRun(pausedRunOfLedger(offered, open));
    } catch (error) {
      if (!session.retired)
        this.host.addLog("warning", failureText(error, "The unfinished run's items could not be loaded."));
      return;
    }
    if (session.resumeWanted) return void (await this.onRun());
    // Left `working` (not paused by the person): it goes on by itself once the sign-in is valid.
    if (offered.state === "working") this.resumeAtStart(offered.driven);
  }

  /**
   * The person chose the account `accountId`. While a run works nothing changes (the switcher says
   * why). Otherwise a paused run or a result of another account steps aside, staying as it is in the
   * ledger, and this account's unfinished run, if any, is offered as at the page's start.
   */
  async accountChosen(accountId: string): Promise<void> {
    const status = this.host.runStatus();
    if (isWorkingPhase(status.phase)) return;
    const paused = this.host.pausedRun();
    if (paused && paused.job.filters.accountId === accountId) return;
    this.host.batch(() => {
      this.session.offeredRun = undefined;
      if (paused) this.host.setPausedRun(undefined);
      if (status.phase !== "idle") this.host.setRunStatus(idleRunStatus());
    });
    await this.restore(accountId);
  }

  private resumeAtStart(driven: boolean | undefined): void {
    const decision = this.minder.atStart(driven);
    const status = this.host.runStatus();
    if (decision.needsPerson) {
      this.host.setRunStatus({ ...status, message: decision.message });
      this.onNeedsPerson?.(decision.needsPerson);
      return;
    }
    this.host.setRunStatus({ ...status, resumesByItself: true, waitsForPerson: false });
    if (this.host.redditConnected()) void this.resumeByItself(decision.cause);
    else {
      this.minder.waitForSignIn(decision.cause, this.minder.pollSignIn);
      this.host.setRunStatus({
        ...status,
        resumesByItself: true,
        waitsForPerson: true,
        message: "The run goes on by itself once Tidora is signed in to Reddit.",
      });
    }
  }

  /**
   * Starts a new run over the items of an ended run that failed for a reason that can pass (rate
   * limit, network, a 5xx), with that run's job; items Reddit refused for good are not retried.
   */
  /**
   * Runs `job` again over `items` of run `runId`: changes that did not hold on Reddit, or items
   * that came back. Nothing happens while a run works or is paused.
   */
  async runAgain(job: CleanupJob, items: ContentItem[], runId: number): Promise<void> {
    const phase = this.host.runStatus().phase;
    if (isWorkingPhase(phase) || phase === "paused" || items.length === 0) return;
    this.session.pendingRetry = { job: { ...job, dryRun: false }, items, retryOf: runId };
    await this.onRun();
  }

  async retryFailed(runId: number): Promise<void> {
    const phase = this.host.runStatus().phase;
    if (isWorkingPhase(phase) || phase === "paused") return;
    try {
      const [head, failed] = await Promise.all([runHead(runId), allRunItems(runId, "retryable")]);
      if (failed.length === 0) return;
      this.session.pendingRetry = {
        job: { ...head.job, dryRun: false },
        items: failed.map((entry) => entry.item),
        retryOf: runId,
      };
    } catch (error) {
      this.host.addLog("error", failureText(error, "The failed items could not be loaded."));
      return;
    }
    await this.onRun();
  }
}
