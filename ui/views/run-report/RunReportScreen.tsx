// A run's own report: every item of the run with what happened to it (replaced and deleted, deleted
// without a replacement, cannot be replaced, skipped or failed with the reason, not reached), the
// items per outcome as a filter, and the report as a CSV or JSON file. Read from the run ledger a
// page at a time, so a run of any size opens at once. Opened from the run's result line, from the
// runs listed on Saved Copies and from the top bar.
import { ChevronLeft, ChevronRight, Download } from "../kit/icons.tsx";
import { useState } from "preact/hooks";
import { exportRunReport, reportOutcomes, unreplaceableKind } from "../../engine/index.ts";
import type { ReportOutcome, ReportRow } from "../../engine/index.ts";
import { failureText } from "../state/activity.ts";
import { actionLabels, countText } from "../state/labels.ts";
import { itemExcerpt } from "../state/item-excerpt.ts";
import { setActiveView } from "../state/navigation.ts";
import { reportOutcome, reportRunId } from "../state/run-report.ts";
import { savedNote, saveFile } from "../state/save-file.ts";
import { REPORT_PAGE_SIZE, useReportPages } from "./report-pages.ts";
import "./run-report.css";

/** The words of each outcome, as the service names them in the report's files. */
export const outcomeWords: Record<ReportOutcome, string> = {
  voteCleared: "Vote cleared",
  unsaved: "Unsaved",
  unhidden: "Unhidden",
  replacedDeleted: "Replaced and deleted",
  deletedWithoutReplacement: "Deleted without a replacement",
  deleted: "Deleted",
  replaced: "Replaced",
  saved: "Copy saved",
  cannotBeReplaced: "Cannot be replaced",
  skipped: "Skipped",
  failed: "Failed",
  checked: "Checked in the preview",
  notReached: "Not reached",
};

const stateWords = { working: "working or interrupted", paused: "paused", finished: "finished", stopped: "stopped" };

function when(iso: string | null | undefined): string {
  if (!iso) return "";
  const date = new Date(iso);
  return Number.isNaN(date.getTime())
    ? ""
    : date.toLocaleString("en-US", {
        month: "short",
        day: "numeric",
        year: "numeric",
        hour: "2-digit",
        minute: "2-digit",
      });
}

function Row({ row }: { row: ReportRow }) {
  const item = row.item;
  const kind = item ? unreplaceableKind(item) : undefined;
  const noun = kind !== undefined ? `${kind} post` : (item?.type ?? "item");
  return (
    <li class={`report-row is-${row.outcome}`}>
      <strong class="report-outcome">{row.label || outcomeWords[row.outcome]}</strong>
      <span class="report-where">{`${noun} in ${item?.location ?? "an unknown place"}`}</span>
      <span class="report-excerpt">{`\u201c${itemExcerpt(item, 160)}\u201d`}</span>
      {row.reason && <span class="report-reason">{row.reason}</span>}
    </li>
  );
}

/** The report screen of the run in `reportRunId`. */
export function RunReportScreen() {
  const runId = reportRunId.value;
  const outcome = reportOutcome.value;
  const pages = useReportPages(runId, outcome);
  const [note, setNote] = useState<{ error: boolean; text: string } | undefined>(undefined);
  const run = pages.page?.run;
  const counts = pages.counts;
  const all = counts ? reportOutcomes.reduce((sum, word) => sum + (counts[word] ?? 0), 0) : undefined;
  const shownTotal = outcome === "all" ? all : counts?.[outcome];
  const rows = pages.page?.rows ?? [];
  const first = pages.index * REPORT_PAGE_SIZE + 1;

  const download = async (format: "csv" | "json") => {
    if (runId === undefined) return;
    setNote(undefined);
    try {
      const name = `tidora-run-${runId}-report${outcome === "all" ? "" : `-${outcome}`}.${format}`;
      const blob = await exportRunReport(runId, format, outcome);
      setNote({ error: false, text: saveFile(blob, name, (ended) => setNote(savedNote(ended, "the report"))) });
    } catch (error) {
      setNote({
        error: true,
        text: `The report could not be saved: ${failureText(error, "the service did not answer.")}`,
      });
    }
  };

  return (
    <div class="run-report-screen">
      <section class="panel run-report-screen-panel" aria-labelledby="run-report-heading">
        <header class="panel-head">
          <h1 id="run-report-heading">{runId === undefined ? "Run report" : `Run report: run ${runId}`}</h1>
          {run && (
            <p>{`${actionLabels[run.action] ?? run.action}, ${stateWords[run.state] ?? run.state}: ${countText(run.done)} of ${countText(run.total)} items done. Started ${when(run.startedAt)}.`}</p>
          )}
          <button type="button" class="link-button" onClick={() => setActiveView("archive")}>
            Back to Saved Copies
          </button>
        </header>
        {runId === undefined && <p>Open a run's report from its result or from the runs on Saved Copies.</p>}
        {pages.error && (
          <p class="field-error" role="alert">
            {pages.error}
          </p>
        )}
        {counts && (
          <div class="report-filter" role="group" aria-label="Show items by outcome">
            <button
              type="button"
              class="report-chip"
              aria-pressed={outcome === "all"}
              onClick={() => (reportOutcome.value = "all")}
            >
              {`All ${countText(all ?? 0)}`}
            </button>
            {reportOutcomes
              .filter((word) => (counts[word] ?? 0) > 0)
              .map((word) => (
                <button
                  key={word}
                  type="button"
                  class={`report-chip is-${word}`}
                  aria-pressed={outcome === word}
                  onClick={() => (reportOutcome.value = word)}
                >
                  {`${outcomeWords[word]} ${countText(counts[word])}`}
                </button>
              ))}
          </div>
        )}
        {runId !== undefined && (
          <div class="report-export">
            <button type="button" class="button" onClick={() => void download("csv")}>
              <Download size={16} aria-hidden="true" />
              Download CSV
            </button>
            <button type="button" class="button" onClick={() => void download("json")}>
              <Download size={16} aria-hidden="true" />
              Download JSON
            </button>
            {note && (
              <p class={note.error ? "field-error" : "muted"} role="status">
                {note.text}
              </p>
            )}
          </div>
        )}
        {pages.page && rows.length === 0 && <p class="empty-line">No items of this run have this outcome.</p>}
        {rows.length > 0 && (
          <ol class="report-rows" aria-label="Items of the run and what happened to each" tabIndex={0}>
            {rows.map((row) => (
              <Row key={row.position} row={row} />
            ))}
          </ol>
        )}
        {(pages.index > 0 || pages.page?.next != null) && (
          <nav class="report-pages" aria-label="Pages of the report">
            <button type="button" class="button" disabled={pages.index === 0} onClick={() => pages.newer()}>
              <ChevronLeft size={16} aria-hidden="true" />
              Previous
            </button>
            <span>{`${countText(first)}\u2013${countText(first + rows.length - 1)} of ${countText(shownTotal ?? 0)}`}</span>
            <button type="button" class="button" disabled={pages.page?.next == null} onClick={() => pages.older()}>
              Next
              <ChevronRight size={16} aria-hidden="true" />
            </button>
          </nav>
        )}
      </section>
    </div>
  );
}
