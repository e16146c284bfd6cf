// Which run's report is open, and which of its items it lists. `openRunReport` (navigation.ts)
// sets them; the report screen reads them.
import { signal } from "@preact/signals";
import type { ReportOutcome } from "../../engine/index.ts";

/** The ledger run whose report is shown, or none. */
export const reportRunId = signal<number | undefined>(undefined);
/** The outcome the report lists, or every item. */
export const reportOutcome = signal<ReportOutcome | "all">("all");
