import { describe, expect, it } from "vitest";
import type { ContentItem } from "../../../engine/index.ts";
import { PAUSED_RUN_KEY, itemsKey, partKey, pausedRunKeys, readPausedRun } from "./paused-run-record.ts";
import { PART_WRITES, PausedRunStorage } from "./paused-run-storage.ts";
import type { PausedRun } from "../run-types.ts";
import { MemoryStorage, aliceItems, deleteJob } from "../../test-support/run-test-fixtures.ts";

/**
 * The records one run's checkpoints make over `items`: every item's results are made once, so a
 * later record shares its earlier entries, as the runner's records do.
 */
function runOf(items: ContentItem[]) {
  const job = deleteJob();
  const archive = items.map((item) => ({
    id: `archive-job-local-001-${item.id}`,
    item,
    archivedAt: "2026-06-19T10:00:00.000Z",
    jobId: "job-local-001",
    action: "delete" as const,
  }));
  const mutated = items.map((item) => ({ ...item, deleted: true }));
  const logs = items.flatMap((item, index) => [
    { id: `run-log-1-${2 * index}`, time: "10:00", level: "info" as const, message: `Deleting "${item.id}"` },
    { id: `run-log-1-${2 * index + 1}`, time: "10:00", level: "success" as const, message: `Deleted ${item.id}` },
  ]);
  return (done: number, id = "checkpoint-job-local-001"): PausedRun => ({
    id,
    job,
    completedItems: items.slice(0, done),
    remainingItems: items.slice(done),
    archiveRecords: archive.slice(0, done),
    logs: logs.slice(0, 2 * done),
    mutatedItems: mutated.slice(0, done),
    summary: {
      jobId: "job-local-001",
      matched: done,
      archived: done,
      edited: 0,
      deleted: done,
      skipped: 0,
      dryRun: false,
    },
    total: items.length,
    activeMs: done * 100,
    startedAt: "2026-06-19T10:00:00.000Z",
    pausedAt: new Date(Date.UTC(2026, 5, 19, 10, 0, done)).toISOString(),
  });
}

function head(storage: Storage): { generation: string; parts: number } & Record<string, unknown> {
  return JSON.parse(storage.getItem(PAUSED_RUN_KEY) ?? "null");
}

/** The same record as the run's next checkpoint after an item done again, with new results. */
function redone(record: PausedRun, attempt: string): PausedRun {
  const item = record.remainingItems[0] as ContentItem;
  return {
    ...record,
    completedItems: [...record.completedItems, item],
    remainingItems: record.remainingItems.slice(1),
    archiveRecords: [
      ...record.archiveRecords,
      {
        id: `archive-${attempt}`,
        item,
        archivedAt: "2026-06-19T11:00:00.000Z",
        jobId: "job-local-001",
        action: "delete",
      },
    ],
    logs: [
      ...record.logs,
      { id: `log-${attempt}`, time: "11:00", level: "success", message: `Deleted ${item.id} (${attempt})` },
    ],
    mutatedItems: [...record.mutatedItems, { ...item, deleted: true, body: attempt }],
  };
}

describe("the stored paused run", () => {
  it("reads back every checkpoint of a run, each written as the head and at most one part", () => {
    const items = aliceItems(130);
    const record = runOf(items);
    const storage = new MemoryStorage();
    const writer = new PausedRunStorage(storage);
    const written: string[][] = [];
    storage.onSetItem = (key) => written.at(-1)?.push(key);
    for (let done = 1; done <= items.length; done += 1) {
      written.push([]);
      expect(writer.write(record(done))).toBe("stored");
      expect(readPausedRun(storage)).toEqual(record(done));
    }
    // The pause at the end of a part stores nothing but its head.
    written.push([]);
    writer.write(record(items.length, "paused-job-local-001"));
    expect(readPausedRun(storage)?.id).toBe("paused-job-local-001");

    const generation = head(storage).generation;
    expect(written[0]).toEqual([itemsKey(generation), partKey(generation, 0), PAUSED_RUN_KEY]);
    for (const keys of written.slice(1)) {
      expect(keys.at(-1)).toBe(PAUSED_RUN_KEY);
      expect(keys.length).toBeLessThanOrEqual(2);
      expect(keys).not.toContain(itemsKey(generation));
    }
    // Part 0 holds the first write; the others at most PART_WRITES writes' results each.
    const parts = Array.from({ length: head(storage).parts }, (_, index) =>
      JSON.parse(storage.getItem(partKey(generation, index)) ?? "null"),
    );
    expect(parts.map((part) => part.archiveRecords.length)).toEqual([1, PART_WRITES, PART_WRITES, 29]);
  });

  it.each([
    ["within a part", 10],
    ["as a new part starts", 1 + PART_WRITES],
  ])("ignores what a write left behind when it was cut off before the head, %s", (_case, done) => {
    const record = runOf(aliceItems(70));
    const storage = new MemoryStorage();
    const writer = new PausedRunStorage(storage);
    for (let step = 1; step <= done; step += 1) writer.write(record(step));
    let crashed: MemoryStorage | undefined;
    storage.onSetItem = (key) => {
      if (key === PAUSED_RUN_KEY) crashed ??= storage.copy();
    };
    writer.write(record(done + 1));
    if (!crashed) throw new Error("The head was never written.");
    expect(readPausedRun(crashed)).toEqual(record(done));

    // The next page redoes the cut-off item with results of its own; they take the place of the
    // left-overs, in storage and in every later read.
    const nextPage = new PausedRunStorage(crashed);
    const resumed = nextPage.read() as PausedRun;
    const again = redone(resumed, "second attempt");
    expect(nextPage.write(again)).toBe("stored");
    expect(readPausedRun(crashed)).toEqual(again);
    const after = redone(again, "next item");
    nextPage.write(after);
    expect(readPausedRun(crashed)).toEqual(after);
  });

  it("writes another run's record whole and removes every piece of older ones", () => {
    const storage = new MemoryStorage();
    storage.setItem(`${PAUSED_RUN_KEY}.oldrun.part.0`, "{}");
    storage.setItem(`${PAUSED_RUN_KEY}.oldrun.items`, "[]");
    storage.setItem("tidora.otherSetting", "kept");
    const writer = new PausedRunStorage(storage);
    writer.write(runOf(aliceItems(5))(3));
    const other = runOf(aliceItems(4))(1);
    writer.write(other);
    expect(readPausedRun(storage)).toEqual(other);
    const own = `${PAUSED_RUN_KEY}.${head(storage).generation}.`;
    expect(pausedRunKeys(storage).filter((key) => key !== PAUSED_RUN_KEY && !key.startsWith(own))).toEqual([]);

    storage.setItem(`${PAUSED_RUN_KEY}.stale.part.3`, "{}");
    writer.remove();
    expect(pausedRunKeys(storage)).toEqual([]);
    expect(storage.getItem("tidora.otherSetting")).toBe("kept");
  });

  type Damage = (storage: MemoryStorage, generation: string) => void;
  const editHead =
    (edit: (value: Record<string, unknown>) => void): Damage =>
    (storage) => {
      const value = head(storage);
      edit(value);
      storage.setItem(PAUSED_RUN_KEY, JSON.stringify(value));
    };
  it.each<[string, Damage]>([
    ["the head is not JSON", (storage) => storage.setItem(PAUSED_RUN_KEY, "{not json")],
    ["the head is of a layout to come", editHead((value) => (value.layout = 3))],
    ["the job has an empty id", editHead((value) => (value.job = { ...deleteJob(), id: "" }))],
    ["there is no job", editHead((value) => delete value.job)],
    ["the items are missing", (storage, generation) => storage.removeItem(itemsKey(generation))],
    ["the items are fewer than the head says", editHead((value) => (value.items = 61))],
    ["a part is missing", (storage, generation) => storage.removeItem(partKey(generation, 1))],
    ["a part is unreadable", (storage, generation) => storage.setItem(partKey(generation, 1), '{"from":')],
    ["the parts hold fewer entries than the head counts", editHead((value) => (value.parts = 2))],
  ])("is no record when %s", (_case, damage) => {
    const storage = new MemoryStorage();
    const record = runOf(aliceItems(60));
    const writer = new PausedRunStorage(storage);
    for (let done = 1; done <= 55; done += 1) writer.write(record(done));
    expect(head(storage).parts).toBe(3);
    damage(storage, head(storage).generation);
    expect(readPausedRun(storage)).toBeUndefined();
    expect(new PausedRunStorage(storage).read()).toBeUndefined();
  });

  it("reads a record stored whole in the first form, and replaces it with pieces at the next write", () => {
    const storage = new MemoryStorage();
    const record = runOf(aliceItems(60));
    storage.setItem(PAUSED_RUN_KEY, JSON.stringify(record(20)));
    const writer = new PausedRunStorage(storage);
    expect(writer.read()).toEqual(record(20));
    writer.write(record(21));
    expect(head(storage).layout).toBe(2);
    expect(readPausedRun(storage)).toEqual(record(21));
    // A whole value without its remaining items, or with a job that has no id, is no record.
    for (const damaged of [
      { ...record(20), remainingItems: undefined },
      { ...record(20), job: { id: "" } },
    ]) {
      storage.clear();
      storage.setItem(PAUSED_RUN_KEY, JSON.stringify(damaged));
      expect(new PausedRunStorage(storage).read()).toBeUndefined();
    }
  });
});

describe("a full storage", () => {
  it("fails a write without leaving an older record, says so once, and stores the record whole again once there is room", () => {
    const record = runOf(aliceItems(20));
    const storage = new MemoryStorage();
    const writer = new PausedRunStorage(storage);
    expect(writer.write(record(1))).toBe("stored");
    storage.room = storage.used() + 200;
    expect(writer.write(record(2))).toBe("failed");
    expect(pausedRunKeys(storage)).toEqual([]);
    expect(writer.unsaved).toBe(true);
    expect(writer.write(record(3))).toBe("failed-again");
    expect(pausedRunKeys(storage)).toEqual([]);

    storage.room = Number.POSITIVE_INFINITY;
    expect(writer.write(record(4))).toBe("stored");
    expect(writer.unsaved).toBe(false);
    expect(readPausedRun(storage)).toEqual(record(4));
    storage.room = storage.used();
    expect(writer.write(record(5))).toBe("failed");
  });

  it("tries a record that does not fit again only as its run doubles, not at every checkpoint", () => {
    const record = runOf(aliceItems(2000));
    const storage = new MemoryStorage(5000);
    let attempts = 0;
    storage.onSetItem = () => (attempts += 1);
    const writer = new PausedRunStorage(storage);
    const results = new Set<string>();
    for (let done = 0; done <= 2000; done += 1) results.add(writer.write(record(done), "checkpoint"));
    expect([...results].sort()).toEqual(["failed", "failed-again"]);
    expect(attempts).toBeLessThanOrEqual(13); // one per doubling of 2,000, not 2,001
    expect(pausedRunKeys(storage)).toEqual([]);

    // A pause is written once and always tried: with room again it is stored at once.
    storage.room = Number.POSITIVE_INFINITY;
    expect(writer.write(record(1500), "checkpoint")).toBe("failed-again");
    expect(writer.write(record(1500))).toBe("stored");
    expect(readPausedRun(storage)).toEqual(record(1500));
  });
});
