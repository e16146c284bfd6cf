// The run status box inside the cleanup editor: what the run is doing, its buttons (Resume, Pause,
// Stop), its progress and counters, and the current-item list. It only reads the shared store; its
// buttons call run control through the frame.
import { Pause, Play, Square, X } from "../kit/icons.tsx";
import { pauseCleanup, startCleanup, stopCleanup, store } from "../state/store.ts";
import { SignInButton } from "../kit/SignInButton.tsx";
import { dismissServiceNotice } from "../state/service-watch.ts";
import { signInLost } from "../state/sign-in-state.ts";
import { resumeWaits } from "../state/primary-action.ts";
import { idleRunStatus, isWorkingPhase } from "../state/run-types.ts";
import { ActivityQueue } from "./ActivityQueue.tsx";
import { ProgressBar } from "../kit/ProgressBar.tsx";
import { RunStateMark } from "./RunStateMark.tsx";
import { RunResultLine } from "./RunResultLine.tsx";
import { VerificationLine } from "./VerificationLine.tsx";
import { endTimeOf, itemsLeft, paceText, shownRunMessage, statusBoxPercent, timeLeftOf } from "./run-progress.ts";
import { redditWaitUntil } from "../state/run/run-signals.ts";
import { useEffect } from "preact/hooks";
import { watchRateWindow } from "../state/rate-window.ts";
import "./run-display.css";

/** The run status box; shows nothing while no run exists. */
export function RunStatusBox() {
  const status = store.runStatus.value;
  const working = isWorkingPhase(status.phase);
  const live = working && status.mode === "apply";
  // While a live run works, Reddit's window is read now and then for the time it has left.
  useEffect(() => (live ? watchRateWindow() : undefined), [live]);
  if (status.phase === "idle") return null;
  const paused = status.phase === "paused";
  const queue = store.queueItems.value;
  const waitUntil = redditWaitUntil.value;
  const left = live ? timeLeftOf(status, store.job.value.action, waitUntil) : undefined;
  const ends = live ? endTimeOf(status, store.job.value.action, waitUntil) : undefined;
  return (
    <section class={`run-status-box is-${status.phase}`} aria-label="Cleanup run" tabIndex={-1}>
      <div class="run-status-top">
        <RunStateMark phase={status.phase} />
        <strong class="run-status-message">{shownRunMessage(status, waitUntil)}</strong>
        <span class="run-status-count">{status.total > 0 ? `${status.completed}/${status.total}` : status.mode}</span>
        <div class="run-status-actions">
          {paused && signInLost.value && <SignInButton compact />}
          {paused && (
            <button
              type="button"
              class="run-button"
              data-run-control="resume"
              disabled={resumeWaits.value}
              onClick={() => {
                dismissServiceNotice();
                startCleanup();
              }}
            >
              <Play size={15} aria-hidden="true" />
              Resume
            </button>
          )}
          {((working && status.mode === "apply" && !status.pauseRequested) || (paused && status.resumesByItself)) && (
            <button type="button" class="run-button" data-run-control="pause" onClick={pauseCleanup}>
              <Pause size={15} aria-hidden="true" />
              Pause
            </button>
          )}
          {(paused || working) && (
            <button type="button" class="run-button is-stop" data-run-control="stop" onClick={stopCleanup}>
              <Square size={14} aria-hidden="true" />
              Stop
            </button>
          )}
          {status.result && (
            <button
              type="button"
              class="run-button"
              aria-label="Dismiss the run's result"
              onClick={() => (store.runStatus.value = idleRunStatus())}
            >
              <X size={14} aria-hidden="true" />
              Dismiss
            </button>
          )}
        </div>
      </div>
      <ProgressBar percent={statusBoxPercent(status)} phase={status.phase} label="Cleanup progress" />
      <div class="run-status-counters" role="group" aria-label="Cleanup run statistics">
        <span>{`${status.completed} done`}</span>
        <span>{`${itemsLeft(status)} left`}</span>
        <span>{`${paceText(status.itemsPerSecond, 2)} items/sec`}</span>
        {left && <span>{left}</span>}
        {ends && <span>{ends}</span>}
        {status.pauseRequested && <span class="run-status-pausing">Pausing after current item</span>}
      </div>
      {status.result && <RunResultLine result={status.result} />}
      {status.result?.runId !== undefined && <VerificationLine runId={status.result.runId} />}
      {status.phase === "done" &&
        status.mode === "preview" &&
        store.previewRun.value?.planKey !== store.planKey.value && (
          <p class="run-status-note" role="status">
            Items were kept since this preview. Preview again before the live run.
          </p>
        )}
      <ActivityQueue entries={queue} ticks={status.mode === "preview" && status.phase === "done"} />
    </section>
  );
}

/** The run status box while a run is under way or has just ended; nothing while no run is shown. */
export function RunStatusLine() {
  return store.runStatus.value.phase !== "idle" ? <RunStatusBox /> : null;
}
