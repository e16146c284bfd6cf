import { describe, expect, it } from "vitest";
import { PausedRunSerializer, parsePausedRun } from "./paused-run-record.ts";
import type { PausedRun } from "./run-types.ts";
import { aliceItems, deleteJob } from "./run-test-fixtures.ts";

function recordAt(items: PausedRun["completedItems"], done: number, logs: PausedRun["logs"]): PausedRun {
  return {
    id: "checkpoint-job-local-001",
    job: deleteJob(),
    completedItems: items.slice(0, done),
    remainingItems: items.slice(done),
    archiveRecords: items.slice(0, done).map((item) => ({
      id: `archive-job-local-001-${item.id}`,
      item,
      archivedAt: "2026-06-19T10:00:00.000Z",
      jobId: "job-local-001",
      action: "delete" as const,
    })),
    logs: logs.slice(0, done * 2),
    mutatedItems: items.slice(0, done).map((item) => ({ ...item, deleted: true })),
    summary: { jobId: "job-local-001", matched: done, archived: done, edited: 0, deleted: done, skipped: 0, dryRun: false },
    total: items.length,
    activeMs: done * 100,
    startedAt: "2026-06-19T10:00:00.000Z",
    pausedAt: `2026-06-19T10:00:0${done}.000Z`,
  };
}

describe("the paused-run record text", () => {
  it("is exactly the record's JSON, whether the lists grew, shrank or were replaced", () => {
    const items = aliceItems(6);
    const logs = Array.from({ length: 12 }, (_, index) => ({
      id: `run-log-1-${index}`,
      time: "10:00",
      level: "success" as const,
      message: `Line "${index}"`,
    }));
    const serializer = new PausedRunSerializer();
    // Consecutive checkpoints, then a record of an unrelated run, then the first run again.
    const records = [0, 1, 2, 3, 6].map((done) => recordAt(items, done, logs));
    records.push(recordAt(aliceItems(3), 1, logs), recordAt(items, 2, logs), recordAt(items, 5, logs));
    for (const record of records) {
      const text = serializer.serialize(record);
      expect(text).toBe(JSON.stringify(record));
      expect(parsePausedRun(text)).toEqual(record);
    }
  });
});
