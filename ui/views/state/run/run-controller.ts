// Run control: turns the composed job and its plan into a preview or a live run, lets the person
// pause or stop between items, keeps the unfinished part of a run in local storage after every item
// so that it can be resumed (also after a restart), and records the finished run with the local API
// service. All of it runs on the page's single thread; the runner awaits each request, and Pause and
// Stop only set flags that the runner reads between items.
import {
  MockConnector,
  countByType,
  listJobLogs,
  makePlanKey,
  mergeRunSummaries,
  recordJobRun,
  runCleanup,
  runMetrics,
} from "../../../engine/index.ts";
import type {
  CleanupJob,
  Connector,
  ContentItem,
  RunCheckpoint,
  RunOutcome,
  RunProgress,
  RunSummary,
} from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import { actionLabels, typeBreakdown } from "../labels.ts";
import { liveRedditCopies, mergeJobLogs } from "../history-merge.ts";
import { itemExcerpt } from "../item-excerpt.ts";
import { itemMetaLine, progressLabel } from "./progress-label.ts";
import { PausedRunStorage } from "./paused-run-storage.ts";
import {
  allRunItems,
  claimRun,
  finishRun,
  pauseRun,
  registerRun,
  runHead,
  stopRun,
  unfinishedRun,
} from "./ledger-api.ts";
import type { LedgerRun } from "./ledger-api.ts";
import { CopyNotSavedError, ledgerConnector } from "./ledger-connector.ts";
import type { LedgerRunLink } from "./ledger-connector.ts";
import { pausedRunOfLedger, pausedRunOfPart, positionsOf } from "./ledger-part.ts";
import type { LedgerLink } from "./ledger-part.ts";
import { removeRunPointer, writeRunPointer } from "./run-pointer.ts";
import { moveIntoLedger } from "./ledger-restore.ts";
import type { RunTotals } from "./run-part.ts";
import { pushQueueItem, settleActiveItems } from "./queue-items.ts";
import { indexByRemoteId, joinTotals, pausedRunOf } from "./run-part.ts";
import type { RunPart } from "./run-part.ts";
import type { RunHost } from "./run-host.ts";
import { idleRunStatus, isWorkingPhase } from "./run-types.ts";
import type { PausedRun, RunMode, RunResult, RunStatus } from "./run-types.ts";

/** The warning given when the paused-run record does not fit in local storage. */
export const UNSAVED_PROGRESS_WARNING =
  "This run can't be resumed after a restart: there is no room left to save its progress.";

/** Run, Pause and Stop for one page, with the bookkeeping the frame keeps beside the store. */
export class RunController {
  private pauseRequested = false;
  private stopRequested = false;
  private latestCheckpoint: PausedRun | undefined;
  /** This part's own lists at its latest checkpoint, applied to the page if the part fails. */
  private partCheckpoint: RunCheckpoint | undefined;
  private lastWritten: PausedRun | undefined;
  private unsavedListener: ((unsaved: boolean) => void) | undefined;
  private retired = false;
  /** The ledger's unfinished run offered at the start of the page, while its items load. */
  private offeredRun: LedgerRun | undefined;
  /** The finished ledger run's outcome, as the ledger counted it. */
  private finishedResult: RunResult | undefined;
  /** The failed items of an earlier run that the next press runs again. */
  private pendingRetry: { job: CleanupJob; items: ContentItem[]; retryOf: number } | undefined;

  /**
   * With `ledger` on, live runs are kept in the service's run ledger and local storage holds only
   * a pointer (in `pointerStorage`); runs of the stand-in connector and previews keep the record.
   */
  constructor(
    private readonly host: RunHost,
    private readonly storage: PausedRunStorage = new PausedRunStorage(),
    private readonly ledger = false,
    private readonly pointerStorage?: Storage,
  ) {}

  /**
   * Retires the controller when its page closes: a run still under way stops before its next item
   * and from then on changes nothing, neither the store nor local storage.
   */
  dispose(): void {
    this.retired = true;
  }

  /** True while the paused-run record could not be saved and no later write succeeded. */
  get progressUnsaved(): boolean {
    return this.storage.unsaved;
  }

  /** Tells the listener whenever the unsaved-progress state may have changed. */
  onUnsavedChange(listener: (unsaved: boolean) => void): void {
    this.unsavedListener = listener;
  }

  /**
   * Starts a preview or a live run, promotes a matching preview to its live run, or resumes the
   * paused run. Never throws: failures end up in the run status, the queue and the activity log.
   */
  async onRun(): Promise<void> {
    const phase = this.host.runStatus().phase;
    if (isWorkingPhase(phase)) return;
    // A run offered from the ledger resumes once its items have loaded.
    if (phase === "paused" && (!this.host.pausedRun() || this.host.pausedRun()?.ledger?.itemsPending)) return;
    let part: RunPart;
    try {
      part = this.beginPart();
    } catch (error) {
      this.host.addLog("error", failureText(error, "Unable to start the cleanup."));
      return;
    }
    let connector: Connector = this.host.connectorFor(part.job);
    if (part.resumed?.ledger || (this.ledger && part.mode === "apply" && !(connector instanceof MockConnector))) {
      try {
        part.ledger = await this.openLedger(part);
      } catch (error) {
        if (!this.retired)
          this.handleOpenFailure(part, failureText(error, "Tidora could not keep this run in its ledger."));
        return;
      }
      if (this.retired) return;
      connector = ledgerConnector(connector, this.linkOf(part, part.ledger));
    }
    let outcome: RunOutcome;
    try {
      const plan = { ...this.host.plan(), job: part.job, items: part.items };
      outcome = await runCleanup(plan, connector, {
        shouldPause: () => this.retired || this.pauseRequested || this.stopRequested,
        onProgress: (event) => this.handleProgress(part, event),
        onCheckpoint: (checkpoint) => this.handleCheckpoint(part, checkpoint),
      });
    } catch (error) {
      if (!this.retired)
        this.handleFailure(part, failureText(error, "Cleanup failed."), error instanceof CopyNotSavedError);
      return;
    }
    if (this.retired) return;
    try {
      await this.finishPart(part, outcome);
    } catch (error) {
      this.host.addLog("error", failureText(error, "Unable to finish the cleanup."));
    }
  }

  /** Asks a working live run to stop after the current item and keep the rest for later. */
  onPause(): void {
    const status = this.host.runStatus();
    if (!isWorkingPhase(status.phase)) return;
    this.pauseRequested = true;
    this.host.batch(() => {
      this.host.setRunStatus({ ...status, message: "Pausing after the current item finishes.", pauseRequested: true });
      this.host.addLog("warning", "Pause requested. Cleanup will stop after the current item.");
    });
  }

  /** Drops the run: a working run ends after the current item, a paused run is forgotten at once. */
  onStop(): void {
    this.stopRequested = true;
    this.pauseRequested = true;
    this.latestCheckpoint = undefined;
    const status = this.host.runStatus();
    const waiting = this.host.pausedRun()?.ledger?.runId ?? this.offeredRun?.runId;
    this.offeredRun = undefined;
    if (waiting !== undefined && !isWorkingPhase(status.phase)) {
      void stopRun(waiting).catch(() => undefined);
      removeRunPointer(this.pointerStorage);
    }
    this.host.batch(() => {
      this.host.setPausedRun(undefined);
      this.removeRecord();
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
   * Keeps local storage and the shown run in step with `pausedRun`; called whenever it or the run
   * phase changes. A paused run found while idle (as at the start of the page) restores its job and
   * shows as paused; with no paused run and no working run, the stored record is removed.
   */
  syncPausedRun(): void {
    const record = this.host.pausedRun();
    const status = this.host.runStatus();
    if (record) {
      if (record !== this.lastWritten) this.writeRecord(record);
      if (status.phase === "idle") {
        this.host.batch(() => {
          // The preview toggle stays as the person set it; the run keeps its own job.
          this.host.setJob({ ...record.job, dryRun: this.host.job().dryRun });
          this.host.setRunStatus(pausedStatusOf(record));
        });
      }
    } else if (!isWorkingPhase(status.phase)) {
      this.removeRecord();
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
    const stale =
      (status.planKey !== undefined && status.planKey !== "" && status.planKey !== current) ||
      (status.mode === "preview" && this.host.previewRun()?.planKey !== current);
    if (stale) this.host.setRunStatus(idleRunStatus());
  }

  /**
   * Offers the run this computer left unfinished, as the page starts: a record of the earlier
   * local-storage layout is moved into the ledger first (a preview's, or one the service cannot
   * take now, stays as it was); then the ledger's unfinished run shows as paused at once and its
   * items load behind it.
   */
  async restore(legacy: PausedRun | undefined): Promise<void> {
    if (legacy) {
      if (legacy.job.dryRun || !(await moveIntoLedger(legacy, this.storage))) {
        if (!this.retired) this.host.setPausedRun(legacy);
        return;
      }
    }
    let run: LedgerRun | undefined;
    try {
      run = await unfinishedRun();
    } catch {
      return; // A service that does not answer has nothing to offer yet.
    }
    if (this.retired || this.host.pausedRun() || this.host.runStatus().phase !== "idle") return;
    if (!run) {
      removeRunPointer(this.pointerStorage);
      return;
    }
    this.offeredRun = run;
    const offered = run;
    // Shown at once (as the earlier stored record was); the items follow.
    this.host.setPausedRun(pausedRunOfLedger(offered, [], true));
    try {
      const open = await allRunItems(offered.runId, "open");
      if (this.retired || this.offeredRun !== offered || this.host.runStatus().phase !== "paused") return;
      this.host.setPausedRun(pausedRunOfLedger(offered, open));
    } catch (error) {
      if (!this.retired)
        this.host.addLog("warning", failureText(error, "The unfinished run's items could not be loaded."));
    }
  }

  /**
   * Starts a new run over the items of an ended run that failed for a reason that can pass (rate
   * limit, network, a 5xx), with that run's job; items Reddit refused for good are not retried.
   */
  async retryFailed(runId: number): Promise<void> {
    const phase = this.host.runStatus().phase;
    if (isWorkingPhase(phase) || phase === "paused") return;
    try {
      const [head, failed] = await Promise.all([runHead(runId), allRunItems(runId, "retryable")]);
      if (failed.length === 0) return;
      this.pendingRetry = {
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

  /** Registers a new run in the ledger, or takes over the resumed one. */
  private async openLedger(part: RunPart): Promise<LedgerLink> {
    const positions = positionsOf(part.items, part.resumed);
    const earlier = part.resumed?.ledger;
    const driven = earlier
      ? await claimRun(earlier.runId, earlier.driver)
      : await registerRun(part.job, part.items, part.retryOf);
    writeRunPointer(this.pointerStorage, { runId: driven.run.runId, jobId: part.job.id });
    this.offeredRun = undefined;
    return { runId: driven.run.runId, driver: driven.driver, positions, nextIndex: 0 };
  }

  private linkOf(part: RunPart, link: LedgerLink): LedgerRunLink {
    const job = part.job;
    return {
      runId: link.runId,
      driver: link.driver,
      positionOf: (item) => link.positions.get(item) ?? -1,
      copyRecord: (item) => ({
        id: `archive-${job.id}-${item.id}`,
        item,
        archivedAt: new Date().toISOString(),
        jobId: job.id,
        action: job.action,
      }),
      activeMs: () => part.activeBefore + (Date.now() - part.partStart),
    };
  }

  /** The ledger refused the run (another run is unfinished, another page drives it): nothing ran. */
  private handleOpenFailure(part: RunPart, message: string): void {
    const resumed = part.resumed;
    this.clearFlags();
    this.host.batch(() => {
      if (resumed) {
        this.host.setPausedRun(resumed);
        this.host.setRunStatus({ ...pausedStatusOf(resumed), message });
      } else {
        this.host.setRunStatus({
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
      this.host.addLog("error", message);
    });
  }

  /** Ends a ledger run whose every item is done; its copies are in the ledger already. */
  private async finishInLedger(link: LedgerLink, activeMs: number, totals: RunTotals): Promise<void> {
    const host = this.host;
    try {
      // The newest lines are enough for the activity log; the ledger keeps every item's outcome.
      const response = await finishRun(link.runId, link.driver, activeMs, totals.summary, totals.logs.slice(-200));
      removeRunPointer(this.pointerStorage);
      this.finishedResult = resultOfRun(response.run, activeMs);
      host.batch(() => {
        if (Array.isArray(response.archiveRecords)) host.setSavedCopies(liveRedditCopies(response.archiveRecords));
        if (Array.isArray(response.logs)) host.setLogs(mergeJobLogs(response.logs, host.logs()));
      });
    } catch (error) {
      host.addLog(
        "warning",
        `Cleanup finished, but local history was not saved: ${failureText(error, "Unable to save run history.")}`,
      );
    }
  }

  private beginPart(): RunPart {
    const host = this.host;
    const status = host.runStatus();
    const paused = host.pausedRun();
    const resumed = status.phase === "paused" && paused ? paused : undefined;
    const job = host.job();
    const plan = host.plan();
    const retry = resumed ? undefined : this.pendingRetry;
    this.pendingRetry = undefined;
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
      doneBefore: resumed ? resumed.completedItems.length : 0,
      activeBefore: resumed ? resumed.activeMs : 0,
      startedAt: resumed ? resumed.startedAt : new Date().toISOString(),
      planKey: makePlanKey(runJob, resumed ? [...resumed.completedItems, ...resumed.remainingItems] : items),
      partStart: Date.now(),
      account: accountText(host, runJob),
    };

    this.pauseRequested = false;
    this.stopRequested = false;
    this.latestCheckpoint = resumed;
    this.partCheckpoint = undefined;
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

  private handleProgress(part: RunPart, event: RunProgress): void {
    if (this.retired) return;
    const done = part.doneBefore + event.completed;
    const activeMs = part.activeBefore + (Date.now() - part.partStart);
    const item = event.itemId === undefined ? undefined : part.byRemoteId.get(event.itemId);
    const named = event.itemId !== undefined;
    const label = named ? progressLabel(event, item, part.job.action, part.job.dryRun) : event.message;
    const current = this.host.runStatus();
    this.host.batch(() => {
      this.host.setRunStatus({
        ...current,
        phase: event.phase === "pause" ? "paused" : "running",
        mode: part.mode,
        message: label,
        completed: done,
        total: part.total,
        planKey: part.planKey,
        startedAt: current.startedAt ?? part.startedAt,
        ...runMetrics(done, part.total, activeMs),
      });
      if (named) {
        this.host.setQueueItems(
          pushQueueItem(this.host.queueItems(), {
            id: `${event.itemId}-${event.phase}-${event.completed}`,
            itemRemoteId: event.itemId,
            label,
            meta: itemMetaLine(item),
            // A skipped item says why first: Reddit's or the runner's reason.
            content: event.phase === "skip" ? `${event.message} · ${itemExcerpt(item, 120)}` : itemExcerpt(item, 170),
            status: event.phase === "finish" ? "done" : event.phase === "skip" ? "skipped" : "active",
          }),
        );
      }
    });
  }

  private handleCheckpoint(part: RunPart, checkpoint: RunCheckpoint): void {
    // The ledger keeps a ledger part's progress: nothing to copy or store per item.
    if (part.ledger) {
      part.ledger.nextIndex = checkpoint.nextIndex;
      this.partCheckpoint = checkpoint;
      return;
    }
    // A stopped run is being dropped: its progress must not come back as a resumable record.
    if (this.retired || this.stopRequested) return;
    const record = pausedRunOf(part, `checkpoint-${part.job.id}`, checkpoint.nextIndex, {
      archiveRecords: checkpoint.archiveRecords,
      logs: checkpoint.logs,
      mutatedItems: checkpoint.mutatedItems,
      summary: checkpoint.summary,
    });
    this.latestCheckpoint = record;
    this.partCheckpoint = checkpoint;
    this.writeRecord(record);
    this.host.setPausedRun(record);
  }

  private async finishPart(part: RunPart, outcome: RunOutcome): Promise<void> {
    const host = this.host;
    const activeMs = part.activeBefore + (Date.now() - part.partStart);
    const nextIndex = outcome.paused ? outcome.nextIndex : part.items.length;
    const totals = joinTotals(part, nextIndex, outcome);

    host.batch(() => {
      host.setLogs([...[...outcome.logs].reverse(), ...host.logs()]);
      const copies = liveRedditCopies(outcome.archiveRecords);
      if (copies.length > 0) host.setSavedCopies([...copies, ...host.savedCopies()]);
      this.applyResults(part.job, outcome.summary, outcome.mutatedItems);
    });

    if (outcome.paused && this.stopRequested) {
      if (part.ledger) {
        await stopRun(part.ledger.runId).catch(() => undefined);
        removeRunPointer(this.pointerStorage);
      }
      host.batch(() => {
        host.setPausedRun(undefined);
        host.setRunStatus(idleRunStatus());
        host.setQueueItems([]);
        host.addLog("warning", "Cleanup stopped. Start a fresh run whenever you're ready.");
        this.clearFlags();
        this.removeRecord();
      });
      return;
    }

    if (outcome.paused) {
      const link = part.ledger;
      if (link) await pauseRun(link.runId, link.driver, activeMs).catch(() => undefined);
      const record = link
        ? pausedRunOfPart(part, link, nextIndex, totals.summary, activeMs)
        : pausedRunOf(part, `paused-${part.job.id}`, nextIndex, outcome, activeMs);
      const left = record.remainingItems.length;
      const doneCount = doneOf(record);
      this.latestCheckpoint = record;
      this.writeRecord(record);
      host.batch(() => {
        host.setPausedRun(record);
        host.setRunStatus({
          phase: "paused",
          mode: part.mode,
          message: `Paused with ${left} items left.`,
          completed: doneCount,
          total: part.total,
          planKey: part.planKey,
          startedAt: part.startedAt,
          finishedAt: new Date().toISOString(),
          ...runMetrics(doneCount, part.total, activeMs),
        });
        host.addLog("warning", `Cleanup paused with ${left} items left.`);
        this.clearFlags();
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
    if (this.retired) return;
    if (part.ledger) {
      await this.finishInLedger(part.ledger, activeMs, totals);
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
        host.batch(() => {
          if (Array.isArray(response.archiveRecords)) host.setSavedCopies(liveRedditCopies(response.archiveRecords));
          if (Array.isArray(response.logs)) host.setLogs(mergeJobLogs(response.logs, host.logs()));
        });
      } catch (error) {
        host.addLog(
          "warning",
          `Cleanup finished, but local history was not saved: ${failureText(error, "Unable to save run history.")}`,
        );
      }
    }

    if (this.retired) return;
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
      this.latestCheckpoint = undefined;
      host.setPausedRun(undefined);
      this.removeRecord();
      this.clearFlags();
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
        ...(preview ? {} : { result: this.finishedResult ?? resultOfSummary(part.job, totals.summary, activeMs) }),
      });
      this.finishedResult = undefined;
      host.addDiagnostic("info", preview ? "Preview finished" : "Cleanup finished", {
        summary: totals.summary,
        archiveRecords: totals.archiveRecords.length,
        mutatedItems: totals.mutatedItems.length,
        itemsPerSecond: metrics.itemsPerSecond,
      });
    });
  }

  private handleFailure(part: RunPart, message: string, copyNotSaved = false): void {
    const host = this.host;
    this.clearFlags();
    const link = part.ledger;
    const now = new Date();
    let checkpoint = this.latestCheckpoint;
    if (link) {
      // The ledger has the run: it pauses at the item that failed, whatever the item's place.
      const activeMs = part.activeBefore + (now.getTime() - part.partStart);
      const partSummary = this.partCheckpoint?.summary;
      const summary = partSummary
        ? mergeRunSummaries(part.job, part.resumed?.summary, partSummary)
        : (part.resumed?.summary ?? mergeRunSummaries(part.job, undefined, emptySummary(part.job)));
      checkpoint = pausedRunOfPart(part, link, link.nextIndex, summary, activeMs);
      this.latestCheckpoint = checkpoint;
      void pauseRun(link.runId, link.driver, activeMs).catch(() => undefined);
    }
    if (checkpoint) {
      const left = checkpoint.remainingItems.length;
      const completed = doneOf(checkpoint);
      this.writeRecord(checkpoint);
      const done = this.partCheckpoint;
      host.batch(() => {
        // What this part finished before the failure is real: show it as a paused part would, so
        // deleted items leave the list and the counters hold, and a resumed run applies only its own.
        if (done) {
          host.setLogs([...[...done.logs].reverse(), ...host.logs()]);
          const copies = liveRedditCopies(done.archiveRecords);
          if (copies.length > 0) host.setSavedCopies([...copies, ...host.savedCopies()]);
          this.applyResults(part.job, done.summary, done.mutatedItems);
        }
        host.setPausedRun(checkpoint);
        host.setRunStatus({
          phase: "paused",
          mode: part.mode,
          message: copyNotSaved ? message : `Interrupted. Resume from ${left} items left.`,
          completed,
          total: checkpoint.total,
          planKey: part.planKey,
          startedAt: checkpoint.startedAt,
          finishedAt: now.toISOString(),
          ...runMetrics(completed, checkpoint.total, checkpoint.activeMs),
        });
        host.addLog("warning", `Cleanup interrupted and can resume: ${message}`);
        host.setQueueItems(
          pushQueueItem(settleActiveItems(host.queueItems()), {
            id: `run-interrupted-${now.getTime()}`,
            label: "Cleanup interrupted",
            meta: `${left} items left`,
            content: message,
            status: "error",
          }),
        );
        host.addDiagnostic("error", "Cleanup interrupted with checkpoint", {
          message,
          completed,
          remaining: left,
          total: checkpoint.total,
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

  /** Puts a finished part's changed copies in place of the loaded items and counts it on the account. */
  private applyResults(job: CleanupJob, summary: RunSummary, mutated: ContentItem[]): void {
    if (job.dryRun) return;
    const host = this.host;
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

  private writeRecord(record: PausedRun): void {
    this.lastWritten = record;
    if (record.ledger) return; // the ledger keeps it; local storage has only the pointer
    const result = this.storage.write(record);
    if (result === "failed") this.host.addLog("warning", UNSAVED_PROGRESS_WARNING);
    this.unsavedListener?.(this.storage.unsaved);
  }

  private removeRecord(): void {
    this.lastWritten = undefined;
    this.storage.remove();
    this.unsavedListener?.(false);
  }

  private clearFlags(): void {
    this.pauseRequested = false;
    this.stopRequested = false;
  }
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

function accountText(host: RunHost, job: CleanupJob): string {
  const account = host.selectedAccount();
  return account ? `${account.displayName} (${account.id})` : job.filters.accountId;
}

/** Items of the run finished so far. */
function doneOf(record: PausedRun): number {
  return record.ledger?.done ?? record.completedItems.length;
}

function emptySummary(job: CleanupJob): RunSummary {
  return { jobId: job.id, matched: 0, archived: 0, edited: 0, deleted: 0, skipped: 0, dryRun: job.dryRun };
}

/** A finished run's outcome as the ledger counted it. */
function resultOfRun(run: LedgerRun, tookMs: number): RunResult {
  const { counts } = run;
  return {
    runId: run.runId,
    saved: counts.copied,
    replaced: counts.replaced,
    deleted: counts.deleted,
    skipped: counts.skipped,
    failed: counts.failed,
    tookMs,
  };
}

/** A finished run's outcome from its summary, for runs the ledger does not keep. */
function resultOfSummary(job: CleanupJob, summary: RunSummary, tookMs: number): RunResult {
  const replaced = Math.max(0, summary.edited - (job.action === "editDelete" ? summary.deleted : 0));
  return {
    saved: job.action === "archive" ? summary.archived : 0,
    replaced,
    deleted: summary.deleted,
    skipped: summary.skipped,
    failed: 0,
    tookMs,
  };
}
