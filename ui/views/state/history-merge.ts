// How saved copies and job logs from the local API service enter the page's lists.
import type { ArchiveRecord, LogEntry } from "../../engine/index.ts";

/** Manual entries kept in front of a merge, and the length a merged log is cut to. */
const KEPT_MANUAL_ENTRIES = 20;
const MERGED_LOG_LIMIT = 100;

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
