// Reading and writing the paused-run record, the one value Tidora keeps in the webview's local
// storage. The record holds every item of a run and is written after every finished item, so its
// text is assembled from pieces cached per item (each item, log line and saved copy is serialised
// once, not once per checkpoint), and a serializer that follows one run reuses the text of lists
// that only grew at their end or shrank at their start since the last record.
import type { ContentItem, RunSummary } from "../../engine/index.ts";
import type { PausedRun } from "./run-types.ts";

/** The local-storage key of the paused run. */
export const PAUSED_RUN_KEY = "tidora.pausedCleanupRun";

const pieceCache = new WeakMap<object, string>();

function piece(value: object): string {
  let text = pieceCache.get(value);
  if (text === undefined) {
    text = JSON.stringify(value);
    pieceCache.set(value, text);
  }
  return text;
}

function list(values: readonly object[]): string {
  return `[${values.map(piece).join(",")}]`;
}

/**
 * The JSON text of a paused run, identical to `JSON.stringify(record)`. Records and their items are
 * plain values that are never changed once made, which is what makes the per-object cache sound.
 */
export function serializePausedRun(record: PausedRun): string {
  return (
    `{"id":${JSON.stringify(record.id)},"job":${JSON.stringify(record.job)}` +
    `,"completedItems":${list(record.completedItems)},"remainingItems":${list(record.remainingItems)}` +
    `,"archiveRecords":${list(record.archiveRecords)},"logs":${list(record.logs)}` +
    `,"mutatedItems":${list(record.mutatedItems)},"summary":${JSON.stringify(record.summary)}` +
    `,"total":${JSON.stringify(record.total)},"activeMs":${JSON.stringify(record.activeMs)}` +
    `,"startedAt":${JSON.stringify(record.startedAt)},"pausedAt":${JSON.stringify(record.pausedAt)}}`
  );
}

/** The JSON text of one list, kept up to date as the list grows at its end or shrinks at its start. */
class ListText {
  private items: readonly object[] = [];
  private text = "";
  /** Where each element's text ends in `text`. */
  private ends: number[] = [];

  serialize(list: readonly object[]): string {
    const old = this.items;
    if (list.length >= old.length && sharesStart(list, old)) {
      let text = this.text;
      for (let index = old.length; index < list.length; index += 1) {
        text += (index === 0 ? "" : ",") + piece(list[index] as object);
        this.ends.push(text.length);
      }
      this.text = text;
    } else if (list.length < old.length && sharesEnd(list, old)) {
      const dropped = old.length - list.length;
      const start = list.length === 0 ? this.text.length : (this.ends[dropped - 1] as number) + 1;
      this.text = this.text.slice(start);
      this.ends = this.ends.slice(dropped).map((end) => end - start);
    } else {
      const pieces = list.map(piece);
      this.text = pieces.join(",");
      let end = -1;
      this.ends = pieces.map((text) => (end += text.length + 1));
    }
    this.items = list;
    return `[${this.text}]`;
  }
}

function sharesStart(list: readonly object[], prefix: readonly object[]): boolean {
  for (let index = 0; index < prefix.length; index += 1) if (list[index] !== prefix[index]) return false;
  return true;
}

function sharesEnd(list: readonly object[], whole: readonly object[]): boolean {
  const offset = whole.length - list.length;
  for (let index = 0; index < list.length; index += 1) if (list[index] !== whole[index + offset]) return false;
  return true;
}

/**
 * Serialises the successive records of one run; each text equals `JSON.stringify(record)`. Cheap
 * when the records come from consecutive checkpoints, correct for any records.
 */
export class PausedRunSerializer {
  private readonly lists = {
    completedItems: new ListText(),
    remainingItems: new ListText(),
    archiveRecords: new ListText(),
    logs: new ListText(),
    mutatedItems: new ListText(),
  };

  serialize(record: PausedRun): string {
    const lists = this.lists;
    return (
      `{"id":${JSON.stringify(record.id)},"job":${JSON.stringify(record.job)}` +
      `,"completedItems":${lists.completedItems.serialize(record.completedItems)}` +
      `,"remainingItems":${lists.remainingItems.serialize(record.remainingItems)}` +
      `,"archiveRecords":${lists.archiveRecords.serialize(record.archiveRecords)}` +
      `,"logs":${lists.logs.serialize(record.logs)}` +
      `,"mutatedItems":${lists.mutatedItems.serialize(record.mutatedItems)}` +
      `,"summary":${JSON.stringify(record.summary)}` +
      `,"total":${JSON.stringify(record.total)},"activeMs":${JSON.stringify(record.activeMs)}` +
      `,"startedAt":${JSON.stringify(record.startedAt)},"pausedAt":${JSON.stringify(record.pausedAt)}}`
    );
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function objectList<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value.filter(isObject) as T[]) : [];
}

function count(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : fallback;
}

function text(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

/**
 * The paused run in a stored text, or undefined when there is none to take: the text is missing or
 * not JSON, it has no job with a non-empty id, or its `remainingItems` is not a list. Members that a
 * damaged record lacks are filled in (empty lists, counts from the lists) so that resuming it
 * cannot fail on them.
 */
export function parsePausedRun(stored: string | null | undefined): PausedRun | undefined {
  if (typeof stored !== "string") return undefined;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return undefined;
  }
  if (!isObject(value) || !isObject(value.job)) return undefined;
  const job = value.job;
  if (typeof job.id !== "string" || job.id === "" || !isObject(job.filters)) return undefined;
  if (!Array.isArray(value.remainingItems)) return undefined;
  const completedItems = objectList<ContentItem>(value.completedItems);
  const remainingItems = objectList<ContentItem>(value.remainingItems);
  const summary = isObject(value.summary)
    ? (value.summary as unknown as RunSummary)
    : emptySummary(job.id, job.dryRun === true);
  const now = new Date().toISOString();
  return {
    id: text(value.id, `paused-${job.id}`),
    job: value.job as unknown as PausedRun["job"],
    completedItems,
    remainingItems,
    archiveRecords: objectList(value.archiveRecords),
    logs: objectList(value.logs),
    mutatedItems: objectList(value.mutatedItems),
    summary,
    total: Math.max(count(value.total, 0), completedItems.length + remainingItems.length),
    activeMs: count(value.activeMs, 0),
    startedAt: text(value.startedAt, now),
    pausedAt: text(value.pausedAt, now),
  };
}

function emptySummary(jobId: string, dryRun: boolean): RunSummary {
  return { jobId, matched: 0, archived: 0, edited: 0, deleted: 0, skipped: 0, dryRun };
}

/** The paused run kept in local storage, or undefined when there is none or storage cannot be read. */
export function readPausedRun(storage: Storage | undefined = defaultStorage()): PausedRun | undefined {
  try {
    return parsePausedRun(storage?.getItem(PAUSED_RUN_KEY));
  } catch {
    return undefined;
  }
}

/** The webview's local storage, or undefined where the page has none (or may not use it). */
export function defaultStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}
