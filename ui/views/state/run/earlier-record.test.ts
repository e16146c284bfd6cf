import { describe, expect, it } from "vitest";
import type { ContentItem } from "../../../engine/index.ts";
import { PAUSED_RUN_KEY, itemsKey, partKey, pausedRunKeys } from "./paused-run-record.ts";
import { EarlierRecord } from "./earlier-record.ts";
import type { PausedRun } from "../run-types.ts";
import { MemoryStorage, aliceItems, deleteJob, storeEarlierRecord } from "../../test-support/run-test-fixtures.ts";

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

describe("a paused run of the earlier local-storage forms", () => {
  it.each([1, 3])("is read back whole from the pieced layout over %i parts", (parts) => {
    const storage = new MemoryStorage();
    const record = runOf(aliceItems(60))(55);
    storeEarlierRecord(storage, record, parts);
    expect(new EarlierRecord(storage).read()).toEqual(record);
  });

  it("ignores entries a part holds past the head's counts (a write that never reached the head)", () => {
    const storage = new MemoryStorage();
    const run = runOf(aliceItems(10));
    storeEarlierRecord(storage, run(6), 2);
    const last = JSON.parse(storage.getItem(partKey("g1", 1)) ?? "{}");
    last.logs.push({ id: "left-over", time: "11:00", level: "info", message: "never counted" });
    storage.setItem(partKey("g1", 1), JSON.stringify(last));
    expect(new EarlierRecord(storage).read()).toEqual(run(6));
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
    storeEarlierRecord(storage, runOf(aliceItems(60))(55), 3);
    damage(storage, head(storage).generation);
    expect(new EarlierRecord(storage).read()).toBeUndefined();
  });

  it("is read from the first form, stored whole, unless that value lacks its items or its job", () => {
    const storage = new MemoryStorage();
    const record = runOf(aliceItems(60));
    storage.setItem(PAUSED_RUN_KEY, JSON.stringify(record(20)));
    expect(new EarlierRecord(storage).read()).toEqual(record(20));
    for (const damaged of [
      { ...record(20), remainingItems: undefined },
      { ...record(20), job: { id: "" } },
    ]) {
      storage.clear();
      storage.setItem(PAUSED_RUN_KEY, JSON.stringify(damaged));
      expect(new EarlierRecord(storage).read()).toBeUndefined();
    }
  });

  it("goes with every piece of any generation once moved, and nothing else goes", () => {
    const storage = new MemoryStorage();
    storeEarlierRecord(storage, runOf(aliceItems(5))(3), 2);
    storage.setItem(`${PAUSED_RUN_KEY}.oldrun.part.0`, "{}");
    storage.setItem("tidora.otherSetting", "kept");
    new EarlierRecord(storage).remove();
    expect(pausedRunKeys(storage)).toEqual([]);
    expect(storage.getItem("tidora.otherSetting")).toBe("kept");
  });
});
