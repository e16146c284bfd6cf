// Which run's report is open, and the action that opens it: from the run's result line, from the
// list of runs on Saved Copies, or from the top bar. The report screen reads these signals.
import { signal } from "@preact/signals";
import type { ReportOutcome } from "../../engine/index.ts";
import { setActiveView } from "./navigation.ts";

/** The ledger run whose report is shown, or none. */
export const reportRunId = signal<number | undefined>(undefined);
/** The outcome the report lists, or every item. */
export const reportOutcome = signal<ReportOutcome | "all">("all");

/** Shows the report of a run, listing the items of `outcome` (every item unless given). */
export function openRunReport(runId: number, outcome: ReportOutcome | "all" = "all"): void {
  reportRunId.value = runId;
  reportOutcome.value = outcome;
  setActiveView("report");
}
