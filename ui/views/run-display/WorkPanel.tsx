// The work panel in the right rail of Home and Clean Up: a calm picture of the current run, its
// state, progress and pace, read from the shared store.
import type { ServiceAccount } from "../../engine/index.ts";
import { jobAction } from "../state/editor-values.ts";
import { store } from "../state/store.ts";
import type { RunStatus } from "../state/run-types.ts";
import { isWorkingPhase } from "../state/run-types.ts";
import { BroomIllustration } from "./BroomIllustration.tsx";
import { ProgressBar } from "../kit/ProgressBar.tsx";
import { RunStateMark } from "./RunStateMark.tsx";
import { RunResultLine } from "./RunResultLine.tsx";
import { VerificationLine } from "./VerificationLine.tsx";
import { endTimeOf, finishedVerb, paceText, panelCounts, shownRunMessage, timeLeftOf } from "./run-progress.ts";
import { redditWaitUntil } from "../state/run/run-signals.ts";
import { useEffect } from "preact/hooks";
import { watchRateWindow } from "../state/rate-window.ts";
import "./run-display.css";

/** The account a run works on as the panel names it. */
export function panelAccountName(account: ServiceAccount | undefined): string {
  if (!account) return "the selected account";
  if (account.displayName) return account.displayName;
  return account.id.replace(/^reddit:/, "u/");
}

function heading(status: RunStatus, account: ServiceAccount | undefined, done: number, total: number) {
  switch (status.phase) {
    case "planning":
    case "running":
    case "saving": {
      const preview = status.mode === "preview";
      return {
        title: preview ? "Building preview" : "Tidora at work",
        subtitle: `${preview ? "Previewing" : "Applying changes to"} ${panelAccountName(account)}.`,
      };
    }
    case "paused":
      // A run waiting to go on by itself is not a run the person paused.
      if (status.resumesByItself)
        return {
          title: "Tidora is waiting",
          subtitle: `${Math.max(0, total - done)} items left; it goes on by itself.`,
        };
      return { title: "Cleanup paused", subtitle: `${Math.max(0, total - done)} items left.` };
    case "done":
      // A preview changes nothing, so it is not spoken of as a run that finished its items.
      if (status.mode === "preview")
        return { title: "Preview finished", subtitle: `${done} of ${total} items checked; nothing was changed.` };
      return { title: "Last run finished", subtitle: `${done} of ${total} items finished.` };
    case "error":
      return { title: "Cleanup needs attention", subtitle: status.message };
    default:
      return { title: "Ready when you are", subtitle: "No cleanup is running." };
  }
}

/** The work panel. */
export function WorkPanel() {
  const status = store.runStatus.value;
  const { total, done, percent } = panelCounts(status);
  const working = isWorkingPhase(status.phase);
  const live = working && status.mode === "apply";
  useEffect(() => (live ? watchRateWindow() : undefined), [live]);
  const { title, subtitle } = heading(status, store.selectedAccount.value, done, total);
  const line =
    status.message !== ""
      ? shownRunMessage(status, redditWaitUntil.value)
      : working
        ? "Working on selected items."
        : "Start a preview or cleanup to see live progress here.";
  return (
    <section class={`work-panel is-${status.phase}`} aria-label="Cleanup activity">
      <header class="work-panel-head">
        <RunStateMark phase={status.phase} label={title} />
        <div>
          <h2 class="work-panel-title">{title}</h2>
          <p class="work-panel-subtitle">{subtitle}</p>
        </div>
      </header>
      <div class="work-panel-picture">
        <BroomIllustration working={working} />
      </div>
      <footer class="work-panel-foot">
        <div class="work-panel-status">
          <span class={`work-panel-dots${working ? " is-working" : ""}`} aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span class="work-panel-line">{line}</span>
        </div>
        <ProgressBar percent={percent} phase={status.phase} label="Cleanup progress" />
        {status.phase === "done" && status.result && <RunResultLine result={status.result} />}
        {status.phase === "done" && status.result?.runId !== undefined && (
          <VerificationLine runId={status.result.runId} />
        )}
        <div class="work-panel-figures">
          <span>{`${paceText(status.itemsPerSecond, 1)} items/sec`}</span>
          {working && status.mode === "apply" && timeLeftOf(status, jobAction.value, redditWaitUntil.value) && (
            <span>{timeLeftOf(status, jobAction.value, redditWaitUntil.value)}</span>
          )}
          {working && status.mode === "apply" && endTimeOf(status, jobAction.value, redditWaitUntil.value) && (
            <span>{endTimeOf(status, jobAction.value, redditWaitUntil.value)}</span>
          )}
          <span>{`${done} / ${total} ${finishedVerb(status, jobAction.value)}`}</span>
        </div>
      </footer>
    </section>
  );
}
