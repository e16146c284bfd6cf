// Fixtures shared by the run tests: a live Reddit account with a few items, a service stand-in with
// its run ledger that can hold an item's change until the test lets it go, and a page that can be
// closed and opened again.
import type { CleanupJob, ContentItem, ServiceAccount } from "../../engine/index.ts";
import type { LocalApiTestServer, TestReply } from "../../engine/test-support/local-api-server.ts";
import { LedgerStandIn } from "./ledger-stand-in.ts";
import { resetStore, store } from "../state/store.ts";
import { startRunControl } from "../state/run/run-control.ts";
import type { PausedRun } from "../state/run-types.ts";

export const liveAccount: ServiceAccount = {
  id: "reddit-live:alice",
  service: "reddit",
  username: "alice",
  displayName: "alice",
  status: "connected",
  archivedCount: 0,
  deletedCount: 0,
};

/** `count` comments of alice's, newest first: t1_1 is the newest. */
export function aliceItems(count: number): ContentItem[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `t1_${index + 1}`,
    remoteId: `t1_${index + 1}`,
    service: "reddit" as const,
    accountId: "reddit-live:alice",
    type: "comment" as const,
    body: `Comment number ${index + 1} about my phone`,
    location: "r/privacy",
    createdAt: new Date(Date.UTC(2026, 5, 19, 12, 0, 0) - index * 3_600_000).toISOString(),
    score: 3,
  }));
}

/** A live delete job for alice with copies on. */
export function deleteJob(overrides: Partial<CleanupJob> = {}): CleanupJob {
  return {
    id: "job-local-001",
    action: "delete",
    dryRun: false,
    archiveFirst: true,
    replacementText: "Removed by Tidora.",
    filters: { service: "reddit", accountId: "reddit-live:alice", contentType: "all", from: "", to: "" },
    ...overrides,
  };
}

/** Requests the test holds back until it releases them, by item. */
export class HeldRequests {
  private readonly waiting = new Map<string, { arrived: () => void; release?: (reply: TestReply) => void }>();
  private readonly arrivals = new Map<string, Promise<void>>();

  /** Holds the next request for this item; resolves once it has arrived. */
  hold(thingId: string): Promise<void> {
    let arrived!: () => void;
    const promise = new Promise<void>((resolve) => (arrived = resolve));
    this.waiting.set(thingId, { arrived });
    this.arrivals.set(thingId, promise);
    return promise;
  }

  /** Answers a held request. */
  release(thingId: string, reply: TestReply = { body: { ok: true } }): void {
    const entry = this.waiting.get(thingId);
    this.waiting.delete(thingId);
    entry?.release?.(reply);
  }

  /** The route's answer for one item: held when asked for, else `reply`. */
  answer(thingId: string, reply: TestReply): TestReply | Promise<TestReply> {
    const entry = this.waiting.get(thingId);
    if (!entry || entry.release) return reply;
    return new Promise<TestReply>((resolve) => {
      entry.release = resolve;
      entry.arrived();
    });
  }
}

/** The bodies of the runs of the earlier form the service received (`POST /api/job-runs`). */
export function recordedRuns(server: LocalApiTestServer): {
  items: ContentItem[];
  summary: Record<string, unknown>;
  logs: { message: string }[];
  mutatedItems: ContentItem[];
  archiveRecords: unknown[];
}[] {
  return server.requests
    .filter((request) => request.method === "POST" && request.path === "/api/job-runs")
    .map((request) => JSON.parse(request.body));
}

/** The item ids of every delete the ledger sent on to Reddit, in order. */
export function deletedIds(ledger: LedgerStandIn): string[] {
  return ledger.sent.filter((change) => change.what === "delete").map((change) => change.itemId);
}

/**
 * Routes of a working service with its run ledger: deletes and edits succeed (unless held or failed
 * by the test, by item id), and the Reddit status reads signed in as alice. Answers the ledger.
 */
export function routeService(
  server: LocalApiTestServer,
  held: HeldRequests,
  failing: Map<string, TestReply> = new Map(),
): LedgerStandIn {
  const ledger = new LedgerStandIn(server, (item) =>
    held.answer(item.remoteId, failing.get(item.remoteId) ?? { body: { ok: true } }),
  );
  server.route("POST", "/api/job-runs", (request) => {
    const run = JSON.parse(request.body) as { archiveRecords: unknown[]; logs: unknown[] };
    return { body: { archiveRecords: run.archiveRecords, logs: [...run.logs].reverse() } };
  });
  server.route("GET", "/api/reddit/config", { body: { configured: true } });
  server.route("GET", "/api/reddit/status", { body: { connected: true, username: "alice" } });
  server.route("GET", "/api/local-browser/status", { body: { available: false } });
  return ledger;
}

/** A page of the app: a fresh store over the same local storage, with run control started. */
export function openPage(setup?: () => void, storage?: Storage): () => void {
  resetStore();
  setup?.();
  return startRunControl(storage);
}

/** Puts alice and her items into the store with the given job. */
export function loadAlice(items: ContentItem[], job: CleanupJob = deleteJob()): void {
  store.allAccounts.value = [liveAccount];
  store.items.value = items;
  store.job.value = job;
}

/**
 * A local storage in memory that refuses a write once the keys and values it holds would pass its
 * room, as a full webview storage does. `onSetItem` sees every write before it is applied.
 */
export class MemoryStorage implements Storage {
  private readonly values = new Map<string, string>();
  onSetItem: ((key: string, value: string) => void) | undefined;

  constructor(public room = Number.POSITIVE_INFINITY) {}
  get length() {
    return this.values.size;
  }
  clear() {
    this.values.clear();
  }
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  key(index: number) {
    return [...this.values.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.values.delete(key);
  }
  setItem(key: string, value: string) {
    this.onSetItem?.(key, value);
    const old = this.values.get(key);
    const used = this.used() - (old === undefined ? 0 : key.length + old.length);
    if (used + key.length + value.length > this.room) {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    this.values.set(key, value);
  }
  /** Characters held, keys and values. */
  used(): number {
    let used = 0;
    for (const [key, value] of this.values) used += key.length + value.length;
    return used;
  }
  /** An independent storage holding the same values. */
  copy(): MemoryStorage {
    const copy = new MemoryStorage(this.room);
    for (const [key, value] of this.values) copy.values.set(key, value);
    return copy;
  }
}

/**
 * Stores `record` in local storage as a Tidora of the earlier, pieced layout left it: the head, the
 * items, and the growing lists split over `parts` parts (the last taking what is left). Nothing in
 * Tidora writes this form any more; a page still reads it once and moves it into the ledger.
 */
export function storeEarlierRecord(storage: Storage, record: PausedRun, parts = 1, generation = "g1"): void {
  const key = "tidora.pausedCleanupRun";
  const lists = ["archiveRecords", "logs", "mutatedItems"] as const;
  const counts = Object.fromEntries(lists.map((name) => [name, record[name].length]));
  storage.setItem(`${key}.${generation}.items`, JSON.stringify([...record.completedItems, ...record.remainingItems]));
  for (let part = 0; part < parts; part += 1) {
    const slice = (list: readonly unknown[]) => {
      const size = Math.ceil(list.length / parts);
      return part === parts - 1 ? list.slice(part * size) : list.slice(part * size, (part + 1) * size);
    };
    const from = Object.fromEntries(
      lists.map((name) => [name, Math.min(record[name].length, part * Math.ceil(record[name].length / parts))]),
    );
    const value = { from, ...Object.fromEntries(lists.map((name) => [name, slice(record[name])])) };
    storage.setItem(`${key}.${generation}.part.${part}`, JSON.stringify(value));
  }
  const { id, job, summary, total, activeMs, startedAt, pausedAt } = record;
  storage.setItem(
    key,
    JSON.stringify({
      layout: 2,
      generation,
      id,
      job,
      summary,
      total,
      activeMs,
      startedAt,
      pausedAt,
      items: record.completedItems.length + record.remainingItems.length,
      completed: record.completedItems.length,
      counts,
      parts,
    }),
  );
}
