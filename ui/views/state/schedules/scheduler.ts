// Runs the schedules that are due, one at a time, through the page's own run control: a scheduled
// run loads its account's history afresh, plans with the engine like a run the person starts, and
// is kept in the run ledger with its report and verification. It goes unasked only after the
// person confirmed a preview of its preset, and stops to ask (a notification; the run waits
// paused with the reason) past its limit, when the sign-in has lapsed, or when Reddit refuses
// several items in a row. Every scheduled run leaves a record under the due time it handled; a
// machine that was off over several due times runs once. Started with no window (the desktop
// program's background start), the page ends itself once nothing is due or under way.
import { effect } from "@preact/signals";
import { RefusalStreak, dueState, listPresets, overLimitReason, recordScheduleRun } from "../../../engine/index.ts";
import type { Preset, RunProgress, ScheduleEntry, ScheduleRunRecord } from "../../../engine/index.ts";
import { addLog } from "../activity.ts";
import { watchRunProgress } from "../run/run-control.ts";
import { notifyPerson, readyToNotify } from "../run/run-signals.ts";
import { isWorkingPhase } from "../run-types.ts";
import type { RunResult, RunStatus } from "../run-types.ts";
import { pauseCleanup, runCleanupNow, store } from "../store.ts";
import { runVerifications, stillReading } from "../verify/run-verification.ts";
import {
  keepEntry,
  limitOf,
  loadSchedules,
  refreshBackgroundTimes,
  scheduleEntries,
  storeSchedule,
} from "./schedule-state.ts";

/** The scheduled run under way, kept across reloads so its record is finished after a restart. */
export const ACTIVE_SCHEDULED_RUN_KEY = "tidora.scheduledRun";
/** How often the page looks for a due schedule. */
export const scheduleTickMs = 30_000;
/** How long after the page's start a remembered scheduled run may take to show up again. */
const activeGraceMs = 60_000;
/** A start with no window that never gets the service's answers gives up after this long. */
const backgroundPatienceMs = 120_000;

interface ActiveRun {
  presetId: string;
  name: string;
  record: ScheduleRunRecord;
}

export interface SchedulerOptions {
  /** Loads an account's history afresh (the page's own history load). */
  loadHistory: (accountId: string) => Promise<unknown>;
  /** True when the desktop program started with no window to run due schedules. */
  background?: boolean;
  /** Ends the start with no window. */
  endBackground?: () => void;
  now?: () => number;
  storage?: Storage;
  tickMs?: number;
  /** The first look, after the page's start (default 3 s; 1.5 s with no window). */
  firstTickMs?: number;
}

const iso = (at: number) => new Date(at).toISOString();

/** Items a finished run changed, as its action counts them. */
function changedOf(result: RunResult, action: string): number {
  if (action === "archive") return result.saved;
  if (action === "edit") return result.replaced;
  return result.deleted;
}

function readActive(storage: Storage | undefined): ActiveRun | undefined {
  try {
    const parsed = JSON.parse(storage?.getItem(ACTIVE_SCHEDULED_RUN_KEY) ?? "null") as ActiveRun | null;
    return parsed && typeof parsed.presetId === "string" && typeof parsed.record?.dueAt === "string"
      ? parsed
      : undefined;
  } catch {
    return undefined;
  }
}

function writeActive(storage: Storage | undefined, run: ActiveRun | undefined): void {
  try {
    if (run === undefined) storage?.removeItem(ACTIVE_SCHEDULED_RUN_KEY);
    else storage?.setItem(ACTIVE_SCHEDULED_RUN_KEY, JSON.stringify(run));
  } catch {
    // A full storage only loses the link to the record; the run itself is in the ledger.
  }
}

/** Starts looking for due schedules; returns the function that stops it. */
export function startScheduler(options: SchedulerOptions): () => void {
  const now = options.now ?? Date.now;
  const storage = options.storage ?? (typeof localStorage === "undefined" ? undefined : localStorage);
  const startedAt = now();
  let stopped = false;
  let ticking = false;
  let ended = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let active = readActive(storage);
  /** Why the run under way must stop for the person, once it has paused. */
  let holdReason: string | undefined;
  let streak = new RefusalStreak();
  const toldSignIn = new Set<string>();
  /** The ledger run of the last scheduled run that ended here, whose read-back a background start awaits. */
  let lastRunId: number | undefined;

  const keep = async (presetId: string, record: ScheduleRunRecord) => {
    try {
      keepEntry(await recordScheduleRun(presetId, record));
    } catch (error) {
      addLog(
        "error",
        `The record of a scheduled run could not be kept: ${error instanceof Error ? error.message : String(error)}`,
      );
    }
  };

  const finishActive = async (record: ScheduleRunRecord) => {
    const run = active;
    if (!run) return;
    active = undefined;
    lastRunId = record.runId;
    writeActive(storage, undefined);
    await keep(run.presetId, record);
    await refreshBackgroundTimes(now());
    schedule(1000);
  };

  // Follows the scheduled run under way to its end, through pauses and resumes.
  let before: RunStatus = store.runStatus.value;
  /** The reason shown while the run waits for the person (the run's own pause line replaces it otherwise). */
  let heldReason: string | undefined;
  const stopFollow = effect(() => {
    const status = store.runStatus.value;
    const was = before;
    before = status;
    const run = active;
    if (!run || status.mode !== "apply") return;
    if (status.phase === "paused" && heldReason !== undefined && status.message !== heldReason) {
      store.runStatus.value = { ...status, message: heldReason, resumesByItself: false };
      return;
    }
    if (status.phase === was.phase) return;
    if (isWorkingPhase(status.phase)) {
      heldReason = undefined;
      return;
    }
    if (status.phase === "paused") {
      const reason = holdReason;
      holdReason = undefined;
      if (reason) {
        heldReason = reason;
        store.runStatus.value = { ...status, message: reason, resumesByItself: false };
        notifyPerson(`Scheduled cleanup \u201c${run.name}\u201d needs you`, reason);
        addLog("warning", `Scheduled cleanup \u201c${run.name}\u201d waits for you: ${reason}`);
      }
      const record: ScheduleRunRecord = { ...run.record, state: "waiting", reason: reason ?? status.message };
      run.record = record;
      writeActive(storage, run);
      void keep(run.presetId, record);
      return;
    }
    if (status.phase === "done" && status.result) {
      const result = status.result;
      streak = new RefusalStreak();
      const { reason: _reason, ...rest } = run.record;
      void finishActive({
        ...rest,
        state: "done",
        endedAt: iso(now()),
        changed: changedOf(result, store.job.value.action),
        skipped: result.skipped,
        failed: result.failed,
        ...(result.runId !== undefined ? { runId: result.runId } : {}),
      });
      return;
    }
    if (status.phase === "error") {
      void finishActive({ ...run.record, state: "failed", endedAt: iso(now()), reason: status.message });
      return;
    }
    if (status.phase === "idle") {
      void finishActive({ ...run.record, state: "stopped", endedAt: iso(now()) });
    }
  });

  // Reddit refusing more than a few items in a row stops the scheduled run to ask.
  const stopWatch = watchRunProgress((event: RunProgress) => {
    if (!active || event.itemId === undefined) return;
    if (event.phase === "skip") streak.note(true, event.message);
    else if (event.phase === "finish") streak.note(false);
    else return;
    const reason = streak.reason();
    if (reason && holdReason === undefined && isWorkingPhase(store.runStatus.value.phase)) {
      holdReason = reason;
      streak = new RefusalStreak();
      pauseCleanup();
    }
  });

  const signedInAs = (accountId: string) => {
    const status = store.redditStatus.value;
    return status?.connected === true && (status.account === undefined || status.account.id === accountId);
  };

  const runDue = async (entry: ScheduleEntry, preset: Preset, due: number, missed: number) => {
    const schedule = entry.schedule;
    const dueAt = iso(due);
    // The due time counts as handled from here on, whatever happens next: one run per due time.
    await storeSchedule(entry.presetId, { ...schedule, handledUpTo: dueAt });
    const record: ScheduleRunRecord = {
      dueAt,
      startedAt: iso(now()),
      state: "running",
      matched: 0,
      ...(missed > 1 ? { missed } : {}),
    };
    addLog("info", `Scheduled cleanup \u201c${preset.name}\u201d started; loading the account's history afresh.`);
    await readyToNotify();
    try {
      await options.loadHistory(schedule.accountId);
      if (stopped) return;
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      await keep(entry.presetId, { ...record, state: "failed", endedAt: iso(now()), reason });
      notifyPerson(`Scheduled cleanup \u201c${preset.name}\u201d could not run`, reason);
      return;
    }
    const job = store.job.value;
    const settings = preset.job;
    store.job.value = {
      ...job,
      ...settings,
      id: `scheduled-${entry.presetId}-${now()}`,
      dryRun: false,
      filters: { ...job.filters, ...(settings.filters ?? {}), service: "reddit", accountId: schedule.accountId },
    };
    const matched = store.plan.value.items.length;
    if (matched === 0) {
      await keep(entry.presetId, { ...record, state: "nothingMatched", endedAt: iso(now()) });
      addLog("info", `Scheduled cleanup \u201c${preset.name}\u201d: nothing matched.`);
      notifyPerson(`Scheduled cleanup \u201c${preset.name}\u201d`, "Nothing matched.");
      await refreshBackgroundTimes(now());
      return;
    }
    active = { presetId: entry.presetId, name: preset.name, record: { ...record, matched } };
    writeActive(storage, active);
    await keep(entry.presetId, active.record);
    streak = new RefusalStreak();
    holdReason = overLimitReason(matched, limitOf(entry));
    const run = runCleanupNow();
    // Past its limit the run opens in the ledger and waits at its first item for the person.
    if (holdReason !== undefined) pauseCleanup();
    await run;
  };

  const readyToLook = () => store.redditStatus.value !== undefined || store.connectionError.value !== undefined;

  const tick = async () => {
    timer = undefined;
    if (stopped || ticking) return;
    ticking = true;
    try {
      if (!readyToLook()) {
        if (options.background && now() - startedAt > backgroundPatienceMs) endBackground();
        return;
      }
      await loadSchedules();
      // A scheduler stopped meanwhile (the page closing) starts nothing more.
      if (stopped) return;
      const status = store.runStatus.value;
      const runBusy = isWorkingPhase(status.phase) || status.phase === "paused" || store.pausedRun.value !== undefined;
      // A scheduled run remembered from an earlier page that is neither under way nor offered a
      // while after the start ended without this page seeing it (stopped elsewhere, or lost).
      if (active && !runBusy && status.phase !== "done" && now() - startedAt > activeGraceMs) {
        await finishActive({ ...active.record, state: "stopped", endedAt: iso(now()) });
      }
      if (!active && !runBusy) {
        const at = now();
        for (const entry of scheduleEntries.value) {
          const schedule = entry.schedule;
          if (!schedule.enabled || schedule.confirmed === undefined) continue;
          let owed;
          try {
            owed = dueState(schedule.timing, Date.parse(schedule.handledUpTo), at);
          } catch {
            continue;
          }
          if (owed.due === undefined) continue;
          const preset = (await listPresets()).find((item) => item.id === entry.presetId);
          if (stopped) return;
          if (!preset) continue;
          if (!signedInAs(schedule.accountId)) {
            const key = `${entry.presetId}@${owed.due}`;
            if (!toldSignIn.has(key)) {
              toldSignIn.add(key);
              const reason = "The Reddit sign-in has lapsed. Sign in again on Accounts, and the scheduled run goes on.";
              await keep(entry.presetId, {
                dueAt: iso(owed.due),
                startedAt: iso(at),
                state: "waiting",
                matched: 0,
                reason,
              });
              notifyPerson(`Scheduled cleanup \u201c${preset.name}\u201d needs you`, reason);
            }
            continue;
          }
          await runDue(entry, preset, owed.due, owed.missed);
          return;
        }
      }
      if (options.background && !active && !isWorkingPhase(store.runStatus.value.phase) && !verifying()) {
        endBackground();
      }
    } catch (error) {
      addLog(
        "error",
        `Scheduled cleanups could not be checked: ${error instanceof Error ? error.message : String(error)}`,
      );
    } finally {
      ticking = false;
      schedule(options.tickMs ?? scheduleTickMs);
    }
  };

  // A run's read-back still under way would be cut short by ending the service with the page.
  const verifying = () => {
    const all = runVerifications.value;
    if (lastRunId !== undefined && !all.has(lastRunId) && now() - startedAt < 10 * 60_000) return true;
    return [...all.values()].some((verification) => stillReading(verification));
  };

  const endBackground = () => {
    if (ended) return;
    ended = true;
    addLog("info", "Nothing more is due; Tidora's background start ends.");
    options.endBackground?.();
  };

  function schedule(ms: number) {
    if (stopped) return;
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => void tick(), ms);
  }

  schedule(options.firstTickMs ?? (options.background ? 1500 : 3000));
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
    stopFollow();
    stopWatch();
  };
}
