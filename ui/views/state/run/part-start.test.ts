// @vitest-environment happy-dom
// Resuming a run kept in the service's ledger: the page's paused value carries no lists of finished
// items (the ledger has them), so the resumed part must count on from the ledger's done count.
import { describe, expect, it } from "vitest";
import { makeItem, makeJob } from "../../../engine/test-support/fixtures.ts";
import { MemoryStorage } from "../../test-support/run-test-fixtures.ts";
import { store } from "../store.ts";
import { beginPart } from "./part-start.ts";
import { indexByRemoteId } from "./run-part.ts";
import { EarlierRecord } from "./earlier-record.ts";
import { RunSession } from "./run-session.ts";
import { storeHost } from "./store-host.ts";
import type { PausedRun } from "../run-types.ts";

function pausedLedgerRun(done: number, left: number): PausedRun {
  const job = makeJob({ action: "editDelete", dryRun: false });
  const remainingItems = Array.from({ length: left }, (_, index) => makeItem({ id: `t1_${index}` }));
  return {
    id: `paused-${job.id}`,
    job,
    completedItems: [],
    remainingItems,
    archiveRecords: [],
    logs: [],
    mutatedItems: [],
    summary: { jobId: job.id, matched: done, archived: done, edited: done, deleted: done, skipped: 0, dryRun: false },
    total: done + left,
    activeMs: 60_000,
    startedAt: "2026-12-01T10:00:00.000Z",
    pausedAt: "2026-12-01T10:01:00.000Z",
    ledger: { runId: 7, done, positions: remainingItems.map((_, index) => done + index) },
  };
}

describe("resuming a ledger run", () => {
  it("counts the items the ledger finished before, not only this part's", () => {
    const record = pausedLedgerRun(348, 1799);
    store.pausedRun.value = record;
    store.runStatus.value = {
      phase: "paused",
      mode: "apply",
      message: "Paused with 1799 items left.",
      completed: 348,
      total: 2147,
    };
    const part = beginPart(new RunSession(storeHost(), new EarlierRecord(new MemoryStorage())));
    expect(part.doneBefore).toBe(348);
    expect(part.total).toBe(2147);
    expect(store.runStatus.value).toMatchObject({ phase: "planning", completed: 348, total: 2147 });
  });
});

describe("finding a part's items by their remote id", () => {
  it("answers lookups in run order, out of it and for unknown ids, the first of an id winning", () => {
    const items = ["a", "b", "a", "c", "d"].map((remoteId, index) => makeItem({ id: `item-${index}`, remoteId }));
    const finder = indexByRemoteId(items);
    expect(["a", "b", "a", "d", "c", "x", "b"].map((remoteId) => finder.get(remoteId)?.id ?? "none")).toEqual([
      "item-0",
      "item-1",
      "item-0",
      "item-4",
      "item-3",
      "none",
      "item-1",
    ]);
  });
});
