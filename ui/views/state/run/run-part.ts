// One part of a run (a fresh start or a resume) and the results it collected. Pure: the values are
// fixed when Run is pressed and every value is a new one.
import { mergeRunSummaries } from "../../../engine/index.ts";
import type {
  ArchiveRecord,
  CleanupJob,
  ContentItem,
  LogEntry,
  RunOutcome,
  RunSummary,
} from "../../../engine/index.ts";
import type { PausedRun, RunMode } from "../run-types.ts";
import type { PreviewChecks } from "./preview-checks.ts";

/** The ledger side of a part: the run, this page's driver token and where each item stands. */
export interface LedgerLink {
  runId: number;
  driver: string;
  positions: Map<ContentItem, number>;
  /** This part's items before this index are finished. */
  nextIndex: number;
  /** A preview's: how far it got, told to the ledger as it goes. */
  checks?: PreviewChecks;
}

/** What one press of Run works on, fixed at the press so later edits of the job cannot change it. */
export interface RunPart {
  /** The paused run this part continues, when it resumes one. */
  resumed: PausedRun | undefined;
  job: CleanupJob;
  mode: RunMode;
  /** This part's items, in run order. */
  items: ContentItem[];
  /** Finds this part's items by `remoteId` (the runner reports items by it). */
  byRemoteId: ItemFinder;
  /** Items of the whole run. */
  total: number;
  doneBefore: number;
  activeBefore: number;
  startedAt: string;
  planKey: string;
  /** When this part started, in milliseconds since the epoch. */
  partStart: number;
  /** The account named in diagnostics. */
  account: string;
  /** The ended run whose failed items this part retries. */
  retryOf?: number;
  /** Set once the part is kept in the service's run ledger. */
  ledger?: LedgerLink;
}

/** The results of a part so far: what the runner hands out at a checkpoint or returns. */
export type PartResults = Pick<RunOutcome, "archiveRecords" | "logs" | "mutatedItems" | "summary">;

/** The collected results of a run so far, over all of its parts. */
export interface RunTotals {
  completedItems: ContentItem[];
  archiveRecords: ArchiveRecord[];
  logs: LogEntry[];
  mutatedItems: ContentItem[];
  summary: RunSummary;
}

/** The run's results so far: the resumed run's, followed by this part's up to `nextIndex`. */
export function joinTotals(part: RunPart, nextIndex: number, results: PartResults): RunTotals {
  const before = part.resumed;
  const doneHere = part.items.slice(0, nextIndex);
  return {
    completedItems: before ? [...before.completedItems, ...doneHere] : doneHere,
    archiveRecords: before ? [...before.archiveRecords, ...results.archiveRecords] : [...results.archiveRecords],
    logs: before ? [...before.logs, ...results.logs] : [...results.logs],
    mutatedItems: before ? [...before.mutatedItems, ...results.mutatedItems] : [...results.mutatedItems],
    summary: mergeRunSummaries(part.job, before?.summary, results.summary),
  };
}

/** Finds items by their `remoteId`, the first of each id winning. */
export interface ItemFinder {
  get(remoteId: string): ContentItem | undefined;
}

/**
 * A finder over `items` that indexes them only as far as lookups reach: a run looks its items up in
 * order, so each lookup walks one item on and the part starts without indexing its whole list. No
 * lookup walks an item twice, so all of them together cost one pass at most.
 */
export function indexByRemoteId(items: ContentItem[]): ItemFinder {
  const firstOf = new Map<string, ContentItem>();
  let walked = 0;
  return {
    get(remoteId) {
      const known = firstOf.get(remoteId);
      if (known !== undefined) return known;
      while (walked < items.length) {
        const item = items[walked] as ContentItem;
        walked += 1;
        if (!firstOf.has(item.remoteId)) firstOf.set(item.remoteId, item);
        if (item.remoteId === remoteId) return firstOf.get(remoteId);
      }
      return undefined;
    },
  };
}
