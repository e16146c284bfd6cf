// A ledger run's report from the local API service: every item with its outcome in words, a page at
// a time and filterable by outcome, with the items per outcome; and the report as a CSV or JSON file.
import type { ContentItem } from "../records";
import type { LedgerRun } from "./ledger-endpoints";
import { localApiDownload, localApiRequest } from "./request";

/** What happened to an item of a run. */
export type ReportOutcome =
  | "voteCleared"
  | "unsaved"
  | "unhidden"
  | "replacedDeleted"
  | "deletedWithoutReplacement"
  | "deleted"
  | "replaced"
  | "saved"
  | "cannotBeReplaced"
  | "skipped"
  | "failed"
  | "checked"
  | "notReached";

/** The outcomes in the order a report lists them. */
export const reportOutcomes: readonly ReportOutcome[] = [
  "voteCleared",
  "unsaved",
  "unhidden",
  "replacedDeleted",
  "deletedWithoutReplacement",
  "deleted",
  "replaced",
  "saved",
  "cannotBeReplaced",
  "skipped",
  "failed",
  "checked",
  "notReached",
];

/** One row of a report: the item, its outcome, the words for it and the reason when there is one. */
export interface ReportRow {
  position: number;
  itemId: string;
  outcome: ReportOutcome;
  /** "Replaced and deleted", "Deleted without a replacement", "Skipped", … */
  label: string;
  reason: string | null;
  updatedAt: string | null;
  item: ContentItem;
}

/** A page of a report. */
export interface ReportPage {
  run: LedgerRun;
  rows: ReportRow[];
  next: number | null;
  /** Items per outcome over the whole run, when asked for. */
  counts?: Record<ReportOutcome, number>;
}

const reportPath = (runId: number) => `/api/ledger/runs/${runId}/report`;

/** GET the report's rows from `from` on (only those of `outcome` unless "all"); `counts` adds the totals. */
export async function runReport(
  runId: number,
  outcome: ReportOutcome | "all",
  from = 0,
  limit = 200,
  counts = false,
): Promise<ReportPage> {
  const params = new URLSearchParams({ outcome, from: String(from), limit: String(limit) });
  if (counts) params.set("counts", "1");
  const answer = await localApiRequest(`${reportPath(runId)}?${params.toString()}`);
  const page: ReportPage = {
    run: answer["run"] as unknown as LedgerRun,
    rows: Array.isArray(answer["items"]) ? (answer["items"] as unknown as ReportRow[]) : [],
    next: typeof answer["next"] === "number" ? answer["next"] : null,
  };
  if (answer["counts"] && typeof answer["counts"] === "object") {
    page.counts = answer["counts"] as unknown as Record<ReportOutcome, number>;
  }
  return page;
}

/** GET the report as a file: CSV or JSON, of every item or of one outcome. */
export function exportRunReport(runId: number, format: "csv" | "json", outcome: ReportOutcome | "all"): Promise<Blob> {
  const params = new URLSearchParams({ format, outcome });
  return localApiDownload(`${reportPath(runId)}/export?${params.toString()}`);
}
