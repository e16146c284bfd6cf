// The report of the newest run kept in the ledger, on Saved Copies beside the activity log: how
// many items ended in each outcome, and each skipped or failed item with its reason. "Retry the
// failed items" runs again those that failed for a reason that can pass.
import { useEffect, useState } from "preact/hooks";
import { failureText } from "../state/activity.ts";
import { store } from "../state/store.ts";
import { itemExcerpt } from "../state/item-excerpt.ts";
import { recentRuns, runItems } from "../../engine/index.ts";
import type { LedgerItem, LedgerRun } from "../../engine/index.ts";
import { retryFailedItems } from "../state/run/run-control.ts";
import { durationText } from "./time-left.ts";
import { VerificationLine } from "./VerificationLine.tsx";
import "./run-display.css";

/** Items with a reason shown at most; the counts cover the rest. */
const SHOWN = 200;

const stateWords: Record<LedgerRun["state"], string> = {
  working: "working or interrupted",
  paused: "paused",
  finished: "finished",
  stopped: "stopped",
};

interface Report {
  run: LedgerRun;
  explained: LedgerItem[];
  retryable: number;
}

async function loadReport(): Promise<Report | undefined> {
  const [run] = await recentRuns(1);
  if (!run) return undefined;
  const [skipped, failed, retryable] = await Promise.all([
    runItems(run.runId, "skipped", 0, SHOWN),
    runItems(run.runId, "failed", 0, SHOWN),
    runItems(run.runId, "retryable", 0, 1),
  ]);
  const explained = [...skipped.items, ...failed.items].sort((a, b) => a.position - b.position).slice(0, SHOWN);
  return { run, explained, retryable: retryable.items.length };
}

/** The run report panel. It reloads whenever a run ends or changes phase. */
export function RunReport() {
  const [report, setReport] = useState<Report | undefined>(undefined);
  const [error, setError] = useState<string | undefined>(undefined);
  const phase = store.runStatus.value.phase;
  useEffect(() => {
    let live = true;
    // A moment after the screen's own list of copies, which the person came for.
    const timer = setTimeout(() => {
      loadReport().then(
        (loaded) => live && (setReport(loaded), setError(undefined)),
        (failure) => live && setError(failureText(failure, "The run report could not be loaded.")),
      );
    }, 100);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [phase]);

  if (!report && !error) return null;
  return (
    <section class="panel run-report-panel" aria-labelledby="run-report-title">
      <header class="panel-head">
        <h2 id="run-report-title">Last run's report</h2>
        {report && (
          <p>{`Run ${report.run.runId}, ${stateWords[report.run.state]}: ${report.run.done} of ${report.run.total} items done, active ${durationText(report.run.activeMs)}.`}</p>
        )}
      </header>
      {error && <p class="field-error">{error}</p>}
      {report && <ReportBody report={report} />}
    </section>
  );
}

function ReportBody({ report }: { report: Report }) {
  const { counts } = report.run;
  const ended = report.run.state === "finished" || report.run.state === "stopped";
  return (
    <>
      <p class="run-report-counts" role="group" aria-label="Items per outcome">
        <span>{`${counts.deleted} deleted`}</span>
        <span>{`${counts.replaced} replaced`}</span>
        <span>{`${counts.copied} saved only`}</span>
        <span>{`${counts.skipped} skipped`}</span>
        <span>{`${counts.failed} failed`}</span>
        <span>{`${counts.waiting} not reached`}</span>
      </p>
      {ended && <VerificationLine runId={report.run.runId} />}
      {ended && report.retryable > 0 && (
        <button type="button" class="run-button" onClick={() => void retryFailedItems(report.run.runId)}>
          Retry the failed items
        </button>
      )}
      {report.explained.length > 0 && (
        <ol class="run-report-items" aria-label="Skipped and failed items">
          {report.explained.map((entry) => (
            <li key={entry.position}>
              <strong>{`${entry.state === "skipped" ? "Skipped" : "Failed"} ${entry.item.type} ${entry.itemId}`}</strong>
              {`: ${entry.reason ?? "No reason was given."} `}
              <span class="run-report-excerpt">{itemExcerpt(entry.item, 120)}</span>
            </li>
          ))}
        </ol>
      )}
    </>
  );
}
