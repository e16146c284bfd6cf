// The first stored form of the paused-run record: the whole record as one JSON value under
// `tidora.pausedCleanupRun`. No page writes it any more, but a record a person paused before
// upgrading is still read, so that it can be offered and moved into the service's run ledger.
import type { ArchiveRecord, ContentItem, LogEntry, RunSummary } from "../../../engine/index.ts";
import { PAUSED_RUN_KEY } from "./paused-run-record.ts";
import type { PausedRun } from "../run-types.ts";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function objects<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value.filter(isObject) as T[]) : [];
}

function count(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : fallback;
}

function text(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

/**
 * The whole record stored under the head's key, or undefined when that value is not one: not JSON,
 * no job with a non-empty id and filters, or no list of remaining items. Members a damaged record
 * lacks are filled in (empty lists, counts from the lists), so resuming it cannot fail on them.
 * Never throws.
 */
export function readWholePausedRun(storage: Storage | undefined): PausedRun | undefined {
  let value: unknown;
  try {
    const stored = storage?.getItem(PAUSED_RUN_KEY);
    if (!stored) return undefined;
    value = JSON.parse(stored);
  } catch {
    return undefined;
  }
  if (!isObject(value) || "layout" in value || !isObject(value.job) || !Array.isArray(value.remainingItems))
    return undefined;
  const job = value.job;
  if (typeof job.id !== "string" || job.id === "" || !isObject(job.filters)) return undefined;
  const completedItems = objects<ContentItem>(value.completedItems);
  const remainingItems = objects<ContentItem>(value.remainingItems);
  const now = new Date().toISOString();
  return {
    id: text(value.id, `paused-${job.id}`),
    job: job as unknown as PausedRun["job"],
    completedItems,
    remainingItems,
    archiveRecords: objects<ArchiveRecord>(value.archiveRecords),
    logs: objects<LogEntry>(value.logs),
    mutatedItems: objects<ContentItem>(value.mutatedItems),
    summary: isObject(value.summary)
      ? (value.summary as unknown as RunSummary)
      : { jobId: job.id, matched: 0, archived: 0, edited: 0, deleted: 0, skipped: 0, dryRun: job.dryRun === true },
    total: Math.max(count(value.total, 0), completedItems.length + remainingItems.length),
    activeMs: count(value.activeMs, 0),
    startedAt: text(value.startedAt, now),
    pausedAt: text(value.pausedAt, now),
  };
}
