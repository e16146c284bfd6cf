// The stored form of the paused-run record, the one value Tidora keeps in the webview's local
// storage, and reading it back. A run writes its record after every finished item, and a whole
// record holds every item of the run, so it is stored in pieces whose writes stay small however long
// the run is:
//
//   tidora.pausedCleanupRun                 the head: everything but the lists, with their counts
//   tidora.pausedCleanupRun.<gen>.items     every item of the run in run order, written once
//   tidora.pausedCleanupRun.<gen>.part.<n>  saved copies, log lines and changed copies, appended
//
// `<gen>` names one whole write of the record; the head names its generation, so pieces of another
// generation (an older run, or a write cut short) are never read. Pieces are written before the
// head, and the head's counts are what counts: entries that a part holds beyond them are left over
// from a write that did not reach the head, and are ignored. Each part says where its entries start
// in each list, so a later part takes the place of such left-overs. Runs on the page's thread.
import type { ArchiveRecord, ContentItem, LogEntry, RunSummary } from "../../../engine/index.ts";
import type { PausedRun } from "../run-types.ts";

/** The local-storage key of the paused run's head; every other piece is under it, after a dot. */
export const PAUSED_RUN_KEY = "tidora.pausedCleanupRun";

/** The version of the stored layout; a head of any other version is not read. */
export const PAUSED_RUN_LAYOUT = 2;

/** The lists of a paused run that grow with every item and are kept in parts. */
export const GROWING_LISTS = ["archiveRecords", "logs", "mutatedItems"] as const;

/** One of the growing lists. */
export type GrowingList = (typeof GROWING_LISTS)[number];

/** A number per growing list. */
export type ListCounts = Record<GrowingList, number>;

/** What the head stores besides the record's plain members. */
export interface StoredHeadLayout {
  layout: typeof PAUSED_RUN_LAYOUT;
  generation: string;
  /** Items in the items piece, and how many of them are done. */
  items: number;
  completed: number;
  /** Entries of each growing list that belong to the record. */
  counts: ListCounts;
  /** Parts 0 to `parts - 1` hold the growing lists. */
  parts: number;
}

/** The head as stored. */
export type StoredHead = Pick<PausedRun, "id" | "job" | "summary" | "total" | "activeMs" | "startedAt" | "pausedAt"> &
  StoredHeadLayout;

/** A part as stored: where its entries start in each list, and the entries. */
export interface StoredPart {
  from: ListCounts;
  archiveRecords: ArchiveRecord[];
  logs: LogEntry[];
  mutatedItems: ContentItem[];
}

/** The key of the items piece of a generation. */
export function itemsKey(generation: string): string {
  return `${PAUSED_RUN_KEY}.${generation}.items`;
}

/** The key of part `index` of a generation. */
export function partKey(generation: string, index: number): string {
  return `${PAUSED_RUN_KEY}.${generation}.part.${index}`;
}

/** Every key of the paused run in storage: the head and every piece of any generation. */
export function pausedRunKeys(storage: Storage): string[] {
  const keys: string[] = [];
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key !== null && (key === PAUSED_RUN_KEY || key.startsWith(`${PAUSED_RUN_KEY}.`))) keys.push(key);
  }
  return keys;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0;
}

function count(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : fallback;
}

function text(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

function parse(stored: string | null): unknown {
  if (stored === null) return undefined;
  try {
    return JSON.parse(stored);
  } catch {
    return undefined;
  }
}

function listCounts(value: unknown): ListCounts | undefined {
  if (!isObject(value)) return undefined;
  return GROWING_LISTS.every((name) => isCount(value[name])) ? (value as unknown as ListCounts) : undefined;
}

function emptySummary(jobId: string, dryRun: boolean): RunSummary {
  return { jobId, matched: 0, archived: 0, edited: 0, deleted: 0, skipped: 0, dryRun };
}

/** The head in a stored text, or undefined when it is not one this page can take. */
function parseHead(stored: string | null): StoredHead | undefined {
  const value = parse(stored);
  if (!isObject(value) || value.layout !== PAUSED_RUN_LAYOUT || !isObject(value.job)) return undefined;
  const job = value.job;
  if (typeof job.id !== "string" || job.id === "" || !isObject(job.filters)) return undefined;
  const generation = value.generation;
  const counts = listCounts(value.counts);
  if (typeof generation !== "string" || generation === "" || !counts) return undefined;
  const { items, completed, parts } = value;
  if (!isCount(items) || !isCount(completed) || completed > items || !isCount(parts)) return undefined;
  const now = new Date().toISOString();
  return {
    layout: PAUSED_RUN_LAYOUT,
    generation,
    items,
    completed,
    counts,
    parts,
    id: text(value.id, `paused-${job.id}`),
    job: job as unknown as PausedRun["job"],
    summary: isObject(value.summary)
      ? (value.summary as unknown as RunSummary)
      : emptySummary(job.id, job.dryRun === true),
    total: Math.max(count(value.total, 0), items),
    activeMs: count(value.activeMs, 0),
    startedAt: text(value.startedAt, now),
    pausedAt: text(value.pausedAt, now),
  };
}

function objectsUpTo<T>(value: unknown, length: number): T[] | undefined {
  if (!Array.isArray(value) || value.length < length) return undefined;
  const list = value.slice(0, length);
  return list.every(isObject) ? (list as T[]) : undefined;
}

/** The growing lists of a head from its parts, or undefined when a part is missing or unreadable. */
function readParts(storage: Storage, head: StoredHead): Pick<PausedRun, GrowingList> | undefined {
  const lists: Record<GrowingList, object[]> = { archiveRecords: [], logs: [], mutatedItems: [] };
  for (let index = 0; index < head.parts; index += 1) {
    const part = parse(storage.getItem(partKey(head.generation, index)));
    if (!isObject(part)) return undefined;
    const from = listCounts(part.from);
    if (!from) return undefined;
    for (const name of GROWING_LISTS) {
      const entries = part[name];
      const list = lists[name];
      if (!Array.isArray(entries) || list.length < from[name]) return undefined;
      // Entries past `from` came from a write that never reached the head; this part replaces them.
      list.length = from[name];
      for (const entry of entries) list.push(entry as object);
    }
  }
  const archiveRecords = objectsUpTo<ArchiveRecord>(lists.archiveRecords, head.counts.archiveRecords);
  const logs = objectsUpTo<LogEntry>(lists.logs, head.counts.logs);
  const mutatedItems = objectsUpTo<ContentItem>(lists.mutatedItems, head.counts.mutatedItems);
  return archiveRecords && logs && mutatedItems ? { archiveRecords, logs, mutatedItems } : undefined;
}

/** A paused run as read from storage, with the head that named its pieces. */
export interface StoredPausedRun {
  record: PausedRun;
  head: StoredHead;
}

/**
 * The paused run in storage with its head, or undefined when there is none to take: no head, a head
 * that is not JSON, of another layout, or without a job with a non-empty id, or a piece it names
 * that is missing, unreadable or shorter than its counts. Never throws.
 */
export function readStoredPausedRun(storage: Storage | undefined): StoredPausedRun | undefined {
  try {
    if (!storage) return undefined;
    const head = parseHead(storage.getItem(PAUSED_RUN_KEY));
    if (!head) return undefined;
    const items = objectsUpTo<ContentItem>(parse(storage.getItem(itemsKey(head.generation))), head.items);
    if (!items) return undefined;
    const lists = readParts(storage, head);
    if (!lists) return undefined;
    const record: PausedRun = {
      id: head.id,
      job: head.job,
      completedItems: items.slice(0, head.completed),
      remainingItems: items.slice(head.completed),
      ...lists,
      summary: head.summary,
      total: head.total,
      activeMs: head.activeMs,
      startedAt: head.startedAt,
      pausedAt: head.pausedAt,
    };
    return { record, head };
  } catch {
    return undefined;
  }
}

/** The paused run kept in local storage, or undefined when there is none or storage cannot be read. */
export function readPausedRun(storage: Storage | undefined = defaultStorage()): PausedRun | undefined {
  return readStoredPausedRun(storage)?.record;
}

/** The webview's local storage, or undefined where the page has none (or may not use it). */
export function defaultStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}
