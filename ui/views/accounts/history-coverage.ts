// Whether the loaded Reddit history may be incomplete, from the history load's answer: Reddit's
// listings stop at 1,000 items in each order, and only the data export lists the rest.
import { signal } from "@preact/signals";
import type { RedditItemsResponse, TraceType } from "../../engine/index.ts";
import { traceNouns, traceTypes } from "../../engine/index.ts";

export interface HistoryCoverage {
  /** The listings reached Reddit's cap, so items may be missing. */
  capReached: boolean;
  /** A data export has been imported for the account. */
  imported: boolean;
  /** Items that only the export found. */
  exportOnly: number;
  /** Items of the export still to be read back from Reddit. */
  unread: number;
  /** The service's own note. */
  note?: string;
  /** The trace kinds whose listings reached Reddit's cap, so some of them may be missing. */
  tracesCapped?: TraceType[];
}

export const historyCoverage = signal<HistoryCoverage | undefined>(undefined);

export function coverageOf(answer: RedditItemsResponse): HistoryCoverage {
  const inventory = (answer["inventory"] ?? {}) as Record<string, number>;
  return {
    capReached: answer["capReached"] === true,
    imported: answer["imported"] === true,
    exportOnly: typeof answer["exportOnly"] === "number" ? answer["exportOnly"] : 0,
    unread: inventory["pending"] ?? 0,
    note: typeof answer["note"] === "string" ? answer["note"] : undefined,
    tracesCapped: cappedTraces(answer["traces"]),
  };
}

function cappedTraces(traces: unknown): TraceType[] {
  if (typeof traces !== "object" || traces === null) return [];
  return traceTypes.filter((kind) => (traces as Record<string, { capReached?: unknown }>)[kind]?.capReached === true);
}

/** For a job of one trace kind: what to tell the person when its listings may have been cut. */
export function traceCoverageMessage(coverage: HistoryCoverage | undefined, kind: TraceType): string | undefined {
  if (!coverage?.tracesCapped?.includes(kind)) return undefined;
  const many = traceNouns[kind].many;
  const listing = kind === "vote" ? "1,000 upvotes and 1,000 downvotes" : `1,000 ${many}`;
  return `Your ${many} may be incomplete: Reddit lists at most ${listing}, so older ones may be missing here. Once these are undone, load the history again to find more.`;
}

/** What to tell the person, or nothing when the history is known to be whole. */
export function coverageMessage(coverage: HistoryCoverage | undefined): string | undefined {
  if (!coverage) return undefined;
  if (coverage.imported && coverage.unread > 0) {
    return `Your history may be incomplete: Tidora is still reading your data export back from Reddit (${coverage.unread.toLocaleString("en-US")} items to go). Load the history again when it has finished (Accounts shows the progress).`;
  }
  if (coverage.imported) return undefined;
  if (coverage.capReached) {
    return "Your history may be incomplete: Reddit lists at most 1,000 items in each order, so older items may be missing here. To clean up everything, import your Reddit data export on Accounts (Import Reddit data export).";
  }
  return undefined;
}
