// Keeps the paused-run record in local storage in step with the run, in the layout of
// paused-run-record.ts. When a record continues the one written before (the next checkpoint of the
// same run), only its new results are stored: the open part is rewritten with them (a part takes the
// results of at most `PART_WRITES` writes) and then the head, so a write costs the same early and
// late in a run. Any other record is written whole under a new generation, head last, after which
// the pieces of other generations are removed; until the head is written the older record stays
// readable. A write can fail when the webview's storage is full; the run then goes on, every piece
// is removed so that no outdated record can be resumed, and the caller is told once, on the first
// failure after a success, so it can warn the person. While a run's record does not fit, its
// checkpoints try a whole write again only each time the run has doubled its finished items: a
// record only grows, and one whole write per item would make a long run quadratic (a preview of
// 7,000 items froze the page for minutes). Runs on the page's thread.
import type { CleanupJob, ContentItem } from "../../../engine/index.ts";
import {
  GROWING_LISTS,
  PAUSED_RUN_KEY,
  PAUSED_RUN_LAYOUT,
  defaultStorage,
  itemsKey,
  partKey,
  pausedRunKeys,
  readStoredPausedRun,
} from "./paused-run-record.ts";
import type { GrowingList, ListCounts, StoredHead } from "./paused-run-record.ts";
import { readWholePausedRun } from "./paused-run-whole.ts";
import type { PausedRun } from "../run-types.ts";

/** What a write did: stored; failed for the first time since the last success; failed again. */
export type PausedRunWrite = "stored" | "failed" | "failed-again";

/** How a write is asked for: a checkpoint after an item may be skipped while its run does not fit. */
export type PausedRunWriteMode = "checkpoint" | "always";

/** The run whose record did not fit, and the finished count at which a checkpoint tries again. */
interface Backoff {
  job: CleanupJob;
  startedAt: string;
  retryAt: number;
}

/** Writes whose results one part takes before the next part is started. */
export const PART_WRITES = 50;

/** The part still taking results: the JSON text of each of its entries. */
interface OpenPart {
  index: number;
  from: ListCounts;
  entries: Record<GrowingList, string[]>;
  writes: number;
}

/** What storage holds, as this page last wrote or read it. */
interface Stored {
  generation: string;
  job: CleanupJob;
  startedAt: string;
  items: number;
  firstItem: ContentItem | undefined;
  lastItem: ContentItem | undefined;
  completed: number;
  counts: ListCounts;
  /** The last entry of each growing list, to recognise a record that continues this one. */
  lastEntries: Record<GrowingList, object | undefined>;
  parts: number;
  open: OpenPart | undefined;
}

function runItems(record: PausedRun): {
  first: ContentItem | undefined;
  last: ContentItem | undefined;
  length: number;
} {
  const { completedItems: done, remainingItems: left } = record;
  return { first: done[0] ?? left[0], last: left.at(-1) ?? done.at(-1), length: done.length + left.length };
}

function storedOf(record: PausedRun, generation: string, parts: number): Stored {
  const items = runItems(record);
  return {
    generation,
    job: record.job,
    startedAt: record.startedAt,
    items: items.length,
    firstItem: items.first,
    lastItem: items.last,
    completed: record.completedItems.length,
    counts: {
      archiveRecords: record.archiveRecords.length,
      logs: record.logs.length,
      mutatedItems: record.mutatedItems.length,
    },
    lastEntries: {
      archiveRecords: record.archiveRecords.at(-1),
      logs: record.logs.at(-1),
      mutatedItems: record.mutatedItems.at(-1),
    },
    parts,
    open: undefined,
  };
}

/**
 * True when the record is a later state of the stored one: the same run (the same job value, start
 * and items), no fewer items done, and every growing list the stored one followed by new entries.
 * Records are plain values never changed once made, so comparing the ends is enough.
 */
function continues(stored: Stored, record: PausedRun): boolean {
  const items = runItems(record);
  if (record.job !== stored.job || record.startedAt !== stored.startedAt) return false;
  if (items.length !== stored.items || items.first !== stored.firstItem || items.last !== stored.lastItem) return false;
  if (record.completedItems.length < stored.completed) return false;
  return GROWING_LISTS.every((name) => {
    const list: readonly object[] = record[name];
    const length = stored.counts[name];
    return list.length >= length && (length === 0 || list[length - 1] === stored.lastEntries[name]);
  });
}

function sameRun(backoff: Backoff, record: PausedRun): boolean {
  return record.job === backoff.job && record.startedAt === backoff.startedAt;
}

function headText(record: PausedRun, stored: Stored): string {
  const head: StoredHead = {
    layout: PAUSED_RUN_LAYOUT,
    generation: stored.generation,
    id: record.id,
    job: record.job,
    summary: record.summary,
    total: record.total,
    activeMs: record.activeMs,
    startedAt: record.startedAt,
    pausedAt: record.pausedAt,
    items: stored.items,
    completed: stored.completed,
    counts: stored.counts,
    parts: stored.parts,
  };
  return JSON.stringify(head);
}

function partText(part: OpenPart): string {
  const { entries } = part;
  return (
    `{"from":${JSON.stringify(part.from)},"archiveRecords":[${entries.archiveRecords.join(",")}]` +
    `,"logs":[${entries.logs.join(",")}],"mutatedItems":[${entries.mutatedItems.join(",")}]}`
  );
}

function newGeneration(): string {
  return `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
}

/** Writer of the paused-run record for one page. */
export class PausedRunStorage {
  private failing = false;
  private stored: Stored | undefined;
  private backoff: Backoff | undefined;

  constructor(private readonly storage: Storage | undefined = defaultStorage()) {}

  /** True while the last write failed and no later write succeeded. */
  get unsaved(): boolean {
    return this.failing;
  }

  /**
   * The paused run in storage, or undefined when there is none to take (see `readStoredPausedRun`).
   * Later writes of the same run continue the stored pieces instead of writing them again.
   */
  read(): PausedRun | undefined {
    const found = readStoredPausedRun(this.storage);
    this.stored = found ? storedOf(found.record, found.head.generation, found.head.parts) : undefined;
    // A record of the first, whole form is read too (never continued: a later write is whole).
    return found?.record ?? readWholePausedRun(this.storage);
  }

  /**
   * Writes the record. On failure every piece is removed as well, so that a restart can never
   * resume from progress that is out of date and repeat items that are already finished; the next
   * write then stores the record whole.
   */
  write(record: PausedRun, mode: PausedRunWriteMode = "always"): PausedRunWrite {
    const finished = record.completedItems.length;
    const backoff = this.backoff;
    if (mode === "checkpoint" && this.failing && backoff && sameRun(backoff, record) && finished < backoff.retryAt)
      return "failed-again";
    try {
      const storage = this.storage;
      if (!storage) throw new Error("No local storage");
      if (this.stored && continues(this.stored, record)) this.append(storage, this.stored, record);
      else this.writeWhole(storage, record);
      this.failing = false;
      this.backoff = undefined;
      return "stored";
    } catch {
      this.backoff = { job: record.job, startedAt: record.startedAt, retryAt: Math.max(2 * finished, finished + 1) };
      this.stored = undefined;
      this.removeQuietly();
      const result = this.failing ? "failed-again" : "failed";
      this.failing = true;
      return result;
    }
  }

  /** Removes the record, with every piece of any generation; a run without one has nothing to warn about. */
  remove(): void {
    this.stored = undefined;
    this.removeQuietly();
    this.failing = false;
    this.backoff = undefined;
  }

  private append(storage: Storage, stored: Stored, record: PausedRun): void {
    const added = GROWING_LISTS.map((name) => [name, record[name].slice(stored.counts[name])] as const);
    if (added.some(([, entries]) => entries.length > 0)) {
      let open = stored.open;
      if (!open || open.writes >= PART_WRITES) {
        open = {
          index: stored.parts,
          from: { ...stored.counts },
          entries: { archiveRecords: [], logs: [], mutatedItems: [] },
          writes: 0,
        };
      }
      for (const [name, entries] of added) for (const entry of entries) open.entries[name].push(JSON.stringify(entry));
      open.writes += 1;
      stored.open = open;
      stored.parts = open.index + 1;
      storage.setItem(partKey(stored.generation, open.index), partText(open));
    }
    Object.assign(stored, storedOf(record, stored.generation, stored.parts), { open: stored.open });
    storage.setItem(PAUSED_RUN_KEY, headText(record, stored));
  }

  private writeWhole(storage: Storage, record: PausedRun): void {
    const generation = newGeneration();
    const hasResults = GROWING_LISTS.some((name) => record[name].length > 0);
    const stored = storedOf(record, generation, hasResults ? 1 : 0);
    storage.setItem(itemsKey(generation), JSON.stringify([...record.completedItems, ...record.remainingItems]));
    if (hasResults) {
      const from: ListCounts = { archiveRecords: 0, logs: 0, mutatedItems: 0 };
      const { archiveRecords, logs, mutatedItems } = record;
      storage.setItem(partKey(generation, 0), JSON.stringify({ from, archiveRecords, logs, mutatedItems }));
    }
    storage.setItem(PAUSED_RUN_KEY, headText(record, stored));
    this.stored = stored;
    const own = `${PAUSED_RUN_KEY}.${generation}.`;
    for (const key of pausedRunKeys(storage))
      if (key !== PAUSED_RUN_KEY && !key.startsWith(own)) storage.removeItem(key);
  }

  private removeQuietly(): void {
    const storage = this.storage;
    if (!storage) return;
    let keys: string[];
    try {
      keys = pausedRunKeys(storage);
    } catch {
      return; // Storage that cannot be read holds nothing this page can resume.
    }
    for (const key of keys) {
      try {
        storage.removeItem(key);
      } catch {
        // Storage that cannot be changed holds nothing this page wrote.
      }
    }
  }
}
