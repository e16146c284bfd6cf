// How saved copies and job logs from the local API service enter the page's lists.
import type { ArchiveRecord, LogEntry } from "../../engine/index.ts";

/** Manual entries kept in front of a merge, and the length a merged log is cut to. */
const KEPT_MANUAL_ENTRIES = 20;
const MERGED_LOG_LIMIT = 100;
/** A run's newest lines the activity log takes when a part ends; the service keeps all of them. */
export const RUN_LINES_SHOWN = 200;

/** True when a saved copy belongs to a signed-in Reddit account; only those are shown. */
export function isLiveRedditCopy(record: ArchiveRecord): boolean {
  const item = record?.item;
  return item?.service === "reddit" && typeof item.accountId === "string" && item.accountId.startsWith("reddit-live:");
}

/** The saved copies of signed-in Reddit accounts, in the given order. */
export function liveRedditCopies(records: readonly ArchiveRecord[]): ArchiveRecord[] {
  return records.filter(isLiveRedditCopy);
}

/**
 * The activity log after the service's job logs arrive: the service's list as returned, then the
 * 20 newest manual entries of the current log, cut to 100 entries. Runner lines and older job logs
 * already in the list give way to the service's copy of them.
 */
export function mergeJobLogs(serviceLogs: readonly LogEntry[], current: readonly LogEntry[]): LogEntry[] {
  const manual = current.filter((entry) => entry.id.startsWith("manual-log")).slice(0, KEPT_MANUAL_ENTRIES);
  return [...serviceLogs, ...manual].slice(0, MERGED_LOG_LIMIT);
}

/**
 * The activity log after a part of a run ended: its newest lines (at most `RUN_LINES_SHOWN`), newest
 * first, in front of the current log. A preview of 50,000 items has 100,000 lines; the page shows
 * the latest, the service's job log has them all.
 */
export function withRunLines(runLines: readonly LogEntry[], current: readonly LogEntry[]): LogEntry[] {
  return [...runLines.slice(-RUN_LINES_SHOWN).reverse(), ...current];
}
