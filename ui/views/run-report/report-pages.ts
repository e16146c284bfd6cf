// The pages of one run's report as the screen reads them: the items of the chosen outcome a page
// at a time from the service (never the whole run at once), the items per outcome, and the way
// back and forth between pages. A page is asked for by its first position in run order.
import { useEffect, useState } from "preact/hooks";
import { runReport } from "../../engine/index.ts";
import type { ReportOutcome, ReportPage } from "../../engine/index.ts";
import { failureText } from "../state/activity.ts";

/** Items a page of the report shows. */
export const REPORT_PAGE_SIZE = 100;

export interface ReportPages {
  page?: ReportPage;
  counts?: Record<ReportOutcome, number>;
  error?: string;
  /** The page's number, 0 for the first. */
  index: number;
  older(): void;
  newer(): void;
}

/** The report's pages of `outcome` for `runId`; back to the first page when either changes. */
export function useReportPages(runId: number | undefined, outcome: ReportOutcome | "all"): ReportPages {
  // The first positions of the pages seen so far, so "Previous" needs no search.
  const [starts, setStarts] = useState<number[]>([0]);
  const [page, setPage] = useState<ReportPage | undefined>(undefined);
  const [counts, setCounts] = useState<Record<ReportOutcome, number> | undefined>(undefined);
  const [error, setError] = useState<string | undefined>(undefined);
  useEffect(() => {
    setStarts([0]);
  }, [runId, outcome]);
  useEffect(() => setCounts(undefined), [runId]);
  const from = starts[starts.length - 1] ?? 0;
  useEffect(() => {
    if (runId === undefined) return;
    let live = true;
    // The items per outcome come with every first page: they change while a run works.
    runReport(runId, outcome, from, REPORT_PAGE_SIZE, from === 0).then(
      (answer) => {
        if (!live) return;
        setPage(answer);
        if (answer.counts) setCounts(answer.counts);
        setError(undefined);
      },
      (failure) => live && setError(failureText(failure, "The run's report could not be loaded.")),
    );
    return () => {
      live = false;
    };
  }, [runId, outcome, from]);
  return {
    ...(page ? { page } : {}),
    ...(counts ? { counts } : {}),
    ...(error !== undefined ? { error } : {}),
    index: starts.length - 1,
    older: () => {
      if (page?.next != null) setStarts([...starts, page.next]);
    },
    newer: () => {
      if (starts.length > 1) setStarts(starts.slice(0, -1));
    },
  };
}
