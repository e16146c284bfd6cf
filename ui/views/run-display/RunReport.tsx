// The runs kept in the ledger, on Saved Copies beside the activity log: each run's action, state and
// items done, with "Open report" for its own report (every item with its outcome and reason). The
// newest run also shows its read-back, and "Retry the failed items" when some failed for a reason
// that can pass.
import { useEffect, useState } from "preact/hooks";
import { failureText } from "../state/activity.ts";
import { store } from "../state/store.ts";
import { recentRuns, runItems } from "../../engine/index.ts";
import type { LedgerRun } from "../../engine/index.ts";
import { actionLabels, countText } from "../state/labels.ts";
import { openRunReport } from "../state/navigation.ts";
import { retryFailedItems } from "../state/run/run-control.ts";
import { durationText } from "./time-left.ts";
import { VerificationLine } from "./VerificationLine.tsx";
import "./run-display.css";

/** Runs listed at most; older ones stay in the ledger. */
const LISTED = 20;

const stateWords: Record<LedgerRun["state"], string> = {
  working: "working or interrupted",
  paused: "paused",
  finished: "finished",
  stopped: "stopped",
};

interface Runs {
  runs: LedgerRun[];
  retryable: number;
}

async function loadRuns(): Promise<Runs> {
  const runs = await recentRuns(LISTED);
  const newest = runs[0];
  const retryable = newest ? (await runItems(newest.runId, "retryable", 0, 1)).items.length : 0;
  return { runs, retryable };
}

function dayText(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime())
    ? ""
    : date.toLocaleString("en-US", { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

/** The runs panel. It reloads whenever a run ends or changes phase. */
export function RunReport() {
  const [loaded, setLoaded] = useState<Runs | undefined>(undefined);
  const [error, setError] = useState<string | undefined>(undefined);
  const phase = store.runStatus.value.phase;
  useEffect(() => {
    let live = true;
    // A moment after the screen's own list of copies, which the person came for.
    const timer = setTimeout(() => {
      loadRuns().then(
        (runs) => live && (setLoaded(runs), setError(undefined)),
        (failure) => live && setError(failureText(failure, "The runs could not be loaded.")),
      );
    }, 100);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [phase]);

  if ((!loaded || loaded.runs.length === 0) && !error) return null;
  const newest = loaded?.runs[0];
  const ended = newest !== undefined && (newest.state === "finished" || newest.state === "stopped");
  return (
    <section class="panel run-report-panel" aria-labelledby="run-report-title">
      <header class="panel-head">
        <h2 id="run-report-title">Run reports</h2>
        <p>Every live run, newest first: open one to see what happened to each of its items.</p>
      </header>
      {error && <p class="field-error">{error}</p>}
      {newest && ended && <VerificationLine runId={newest.runId} />}
      {newest && ended && (loaded?.retryable ?? 0) > 0 && (
        <button type="button" class="run-button" onClick={() => void retryFailedItems(newest.runId)}>
          Retry the failed items
        </button>
      )}
      {loaded && (
        <ol class="run-report-items" aria-label="Runs">
          {loaded.runs.map((run) => (
            <li key={run.runId} class="run-list-row">
              <span>
                <strong>{`Run ${run.runId}: ${actionLabels[run.action] ?? run.action}`}</strong>
                {` ${dayText(run.startedAt)}, ${stateWords[run.state]}: ${countText(run.done)} of ${countText(run.total)} items done, active ${durationText(run.activeMs)}.`}
              </span>
              <button
                type="button"
                class="link-button"
                aria-label={`Open the report of run ${run.runId}`}
                onClick={() => openRunReport(run.runId)}
              >
                Open report
              </button>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
