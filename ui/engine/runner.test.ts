import { describe, expect, it } from "vitest";
import type { ActionResult, CleanupJob, Connector, ContentItem, RunCheckpoint, RunProgress } from "./index";
import {
  DiscordConnector,
  MockConnector,
  buildCleanupPlan,
  makeRunLogEntry,
  mergeRunSummaries,
  runCleanup,
  runMetrics,
} from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

type Step = "archive" | "edit" | "delete";

/** A connector that records its calls, refuses or throws where told, and checks nothing overlaps. */
class ScriptedConnector extends MockConnector {
  readonly calls: string[] = [];
  refuse = new Set<string>();
  fail = new Map<string, Error>();
  maxInFlight = 0;
  noteUnreplaceable?: (item: ContentItem, reason: string) => Promise<void>;
  private inFlight = 0;

  constructor() {
    super([], []);
  }

  private async step(step: Step, item: ContentItem, ok: () => Promise<ActionResult>): Promise<ActionResult> {
    const key = `${step} ${item.id}`;
    this.calls.push(key);
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    await new Promise((resolve) => setTimeout(resolve, 1));
    this.inFlight -= 1;
    const failure = this.fail.get(key);
    if (failure !== undefined) throw failure;
    if (this.refuse.has(key))
      return { itemId: item.id, action: step, ok: false, message: `No ${step} for ${item.remoteId}` };
    return ok();
  }

  override archiveItem(item: ContentItem) {
    return this.step("archive", item, () => super.archiveItem(item));
  }
  override editItem(item: ContentItem, text: string) {
    return this.step("edit", item, () => super.editItem(item, text));
  }
  override deleteItem(item: ContentItem) {
    return this.step("delete", item, () => super.deleteItem(item));
  }
}

const items = (count: number) =>
  Array.from({ length: count }, (_, index) =>
    makeItem({
      id: `i${index}`,
      remoteId: `t1_${index}`,
      createdAt: new Date(Date.UTC(2024, 0, 30 - index)).toISOString(),
    }),
  );

function planOf(job: CleanupJob, list: ContentItem[]) {
  return { job, items: list, estimatedApiCalls: 0, warnings: [] };
}

async function run(job: CleanupJob, list: ContentItem[], connector: Connector, shouldPause?: () => boolean) {
  const progress: RunProgress[] = [];
  const checkpoints: RunCheckpoint[] = [];
  const outcome = await runCleanup(planOf(job, list), connector, {
    ...(shouldPause ? { shouldPause } : {}),
    onProgress: (event) => progress.push(event),
    onCheckpoint: (checkpoint) => checkpoints.push(checkpoint),
  });
  return { outcome, progress, checkpoints, messages: outcome.logs.map((entry) => `${entry.level}: ${entry.message}`) };
}

describe("runCleanup", () => {
  it("runs an empty plan to a finish with two entries and no checkpoint", async () => {
    const { outcome, progress, checkpoints, messages } = await run(
      makeJob({ dryRun: false }),
      [],
      new ScriptedConnector(),
    );
    expect(messages).toEqual([
      "info: Cleanup started for 0 matching items.",
      "success: Cleanup finished: 0 saved, 0 replaced, 0 deleted, 0 skipped.",
    ]);
    expect(progress).toEqual([
      { completed: 0, total: 0, message: "Applying 0 matching items.", phase: "start" },
      { completed: 0, total: 0, message: "Cleanup finished.", phase: "finish" },
    ]);
    expect(checkpoints).toEqual([]);
    expect(outcome).toMatchObject({ paused: false, nextIndex: 0, summary: { matched: 0, dryRun: false } });
  });

  it("replaces then deletes with every progress event, checkpoint and log line in order", async () => {
    const connector = new ScriptedConnector();
    const job = makeJob({ action: "editDelete", dryRun: false, id: "job-7" });
    const list = items(2);
    const { outcome, progress, checkpoints, messages } = await run(job, list, connector);

    expect(connector.calls).toEqual(["archive i0", "edit i0", "delete i0", "archive i1", "edit i1", "delete i1"]);
    expect(
      progress.map((event) => `${event.phase} ${event.completed} ${event.itemId ?? "-"} ${event.message}`),
    ).toEqual([
      "start 0 - Applying 2 matching items.",
      "action 0 t1_0 Processing comment t1_0.",
      "archive 0 t1_0 Saving a copy of comment t1_0.",
      "action 0 t1_0 Replacing comment t1_0.",
      "action 0 t1_0 Deleting comment t1_0.",
      "finish 1 t1_0 Deleted comment from r/privacy",
      "action 1 t1_1 Processing comment t1_1.",
      "archive 1 t1_1 Saving a copy of comment t1_1.",
      "action 1 t1_1 Replacing comment t1_1.",
      "action 1 t1_1 Deleting comment t1_1.",
      "finish 2 t1_1 Deleted comment from r/privacy",
      "finish 2 - Cleanup finished.",
    ]);
    expect(progress[1]?.itemType).toBe("comment");
    expect(messages).toEqual([
      "info: Cleanup started for 2 matching items.",
      'success: Replaced comment text with "Removed by Tidora."',
      "success: Replaced and deleted comment in r/privacy “My old phone number is in here”.",
      'success: Replaced comment text with "Removed by Tidora."',
      "success: Replaced and deleted comment in r/privacy “My old phone number is in here”.",
      "success: Cleanup finished: 2 saved, 2 replaced, 2 deleted, 0 skipped.",
    ]);
    expect(outcome.logs.map((entry) => entry.id.replace(/^run-log-\d+-/, ""))).toEqual(["0", "1", "2", "3", "4", "5"]);
    expect(
      checkpoints.map((checkpoint) => [checkpoint.nextIndex, checkpoint.completed, checkpoint.mutatedItems.length]),
    ).toEqual([
      [1, 1, 1],
      [2, 2, 2],
    ]);
    expect(checkpoints[0]?.logs).toHaveLength(3);
    expect(outcome.archiveRecords[0]).toMatchObject({
      id: "archive-job-7-i0",
      item: list[0],
      jobId: "job-7",
      action: "editDelete",
    });
    expect(outcome.archiveRecords[0]?.archivedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(outcome.mutatedItems[0]).toEqual({
      ...list[0],
      body: "Removed by Tidora.",
      archived: true,
      edited: true,
      deleted: true,
    });
    expect(outcome.summary).toEqual({
      jobId: "job-7",
      matched: 2,
      archived: 2,
      edited: 2,
      deleted: 2,
      skipped: 0,
      dryRun: false,
    });
    expect(connector.maxInFlight).toBe(1);
  });

  it("previews replace-then-delete without calling the connector", async () => {
    const connector = new ScriptedConnector();
    const { outcome, progress, messages } = await run(makeJob({ action: "editDelete" }), items(1), connector);
    expect(connector.calls).toEqual([]);
    expect(messages).toEqual([
      "info: Preview started for 1 matching items.",
      "info: Would save a copy of comment in r/privacy “My old phone number is in here”",
      "info: Would replace then delete comment in r/privacy “My old phone number is in here”",
      "info: Preview finished: 0 saved, 0 replaced, 0 deleted, 0 skipped.",
    ]);
    expect(progress.map((event) => event.message)).toEqual([
      "Previewing 1 matching items.",
      "Checking comment t1_0.",
      "Checked comment t1_0.",
      "Preview finished.",
    ]);
    expect(outcome.mutatedItems).toEqual([]);
    expect(outcome.archiveRecords).toEqual([]);
    expect(outcome.summary).toMatchObject({ matched: 1, dryRun: true });
  });

  it.each<[CleanupJob["action"], string[]]>([
    ["edit", ["Would replace comment in r/privacy “My old phone number is in here”"]],
    ["delete", ["Would delete comment in r/privacy “My old phone number is in here”"]],
    [
      "archive",
      [
        "Would save a copy of comment in r/privacy “My old phone number is in here”",
        "Would save copy of comment in r/privacy",
      ],
    ],
  ])("previews %s with copies off", async (action, lines) => {
    const { messages } = await run(makeJob({ action, archiveFirst: false }), items(1), new ScriptedConnector());
    expect(messages.slice(1, -1)).toEqual(lines.map((line) => `info: ${line}`));
  });

  it("saves copies for an archive job and marks the changed copies, keeping unknown members", async () => {
    const list = items(2).map((item) => ({ ...item, extra: "kept" }));
    const { outcome, messages, progress } = await run(
      makeJob({ action: "archive", archiveFirst: false, dryRun: false }),
      list,
      new ScriptedConnector(),
    );
    expect(outcome.archiveRecords).toHaveLength(2);
    expect(outcome.mutatedItems).toEqual(list.map((item) => ({ ...item, archived: true })));
    expect(outcome.summary).toMatchObject({ matched: 2, archived: 2, edited: 0, deleted: 0 });
    expect(messages[1]).toBe("success: Saved copy of comment in r/privacy");
    expect(progress.filter((event) => event.phase === "finish")[0]?.message).toBe("Saved comment t1_0.");
    expect(list[0]).not.toHaveProperty("archived");
  });

  it("ends a plain edit with Finished and sends the text even when already in place", async () => {
    const connector = new ScriptedConnector();
    const list = [makeItem({ body: "Removed by Tidora." })];
    const { outcome, progress } = await run(
      makeJob({ action: "edit", archiveFirst: false, dryRun: false }),
      list,
      connector,
    );
    expect(connector.calls).toEqual(["edit t1_a"]);
    expect(progress.at(-2)?.message).toBe("Finished comment t1_a.");
    expect(outcome.mutatedItems).toEqual([{ ...list[0], archived: false, edited: true }]);
  });

  it("only deletes an item whose placeholder is already in place", async () => {
    const connector = new ScriptedConnector();
    const list = [makeItem({ body: "  removed BY tidora. ", edited: true })];
    const { outcome, messages } = await run(
      makeJob({ action: "editDelete", archiveFirst: false, dryRun: false }),
      list,
      connector,
    );
    expect(connector.calls).toEqual(["delete t1_a"]);
    expect(messages[1]).toBe(
      "info: Skipped replacement for comment in r/privacy “removed BY tidora.”; placeholder already applied.",
    );
    expect(outcome.summary).toMatchObject({ edited: 0, deleted: 1 });
    expect(outcome.mutatedItems).toEqual([{ ...list[0], archived: false, deleted: true }]);
  });

  it("skips an item whose edit Discord refuses, without deleting it", async () => {
    const list = [makeItem({ service: "discord", type: "message", raw: { channel_id: "c1" } })];
    const { outcome, progress, messages } = await run(
      makeJob({ action: "editDelete", dryRun: false }),
      list,
      new DiscordConnector("g1"),
    );
    expect(messages[1]).toBe(
      "warning: Skipped message in r/privacy “My old phone number is in here”: Discord does not let apps edit messages written by a user.",
    );
    expect(progress.at(-2)).toMatchObject({ phase: "skip", itemId: "t1_a", itemType: "message", completed: 1 });
    expect(outcome.summary).toMatchObject({ matched: 1, archived: 1, edited: 0, deleted: 0, skipped: 1 });
    expect(outcome.archiveRecords).toHaveLength(1);
    expect(outcome.mutatedItems).toEqual([]);
  });

  // Posts Reddit never lets anyone edit are known from the item: no edit is ever sent for them. A
  // Replace + delete run deletes them without a replacement; a Replace-only run leaves them,
  // counted apart and noted with the connector, never as done.
  it.each<[string, CleanupJob["action"], string[], object, string]>([
    [
      "deletes a link post without a replacement",
      "editDelete",
      ["archive l0", "delete l0", "archive i0", "edit i0", "delete i0"],
      { matched: 2, archived: 2, edited: 1, deleted: 2, skipped: 0, unreplaceable: 1 },
      "Cleanup finished: 2 saved, 1 replaced, 2 deleted, 1 deleted without a replacement, 0 skipped.",
    ],
    [
      "leaves a link post in a replace-only run",
      "edit",
      ["note l0", "archive i0", "edit i0"],
      { matched: 2, archived: 1, edited: 1, deleted: 0, skipped: 0, unreplaceable: 1 },
      "Cleanup finished: 1 saved, 1 replaced, 0 deleted, 1 cannot be replaced, 0 skipped.",
    ],
  ])("%s", async (_name, action, calls, summary, finished) => {
    const connector = new ScriptedConnector();
    connector.noteUnreplaceable = async (item, reason) => {
      connector.calls.push(`note ${item.id}`);
      expect(reason).toBe(
        "Cannot be replaced: this is an image post, and Reddit never lets anyone edit an image post's title or media.",
      );
    };
    const link = makeItem({
      id: "l0",
      remoteId: "t3_l0",
      type: "post",
      title: "My cat",
      body: "",
      raw: { is_self: false, post_kind: "image" },
    });
    const { outcome, messages, progress } = await run(
      makeJob({ action, dryRun: false }),
      [link, ...items(1)],
      connector,
    );
    expect(connector.calls).toEqual(calls);
    expect(outcome.summary).toMatchObject(summary);
    expect(messages.at(-1)).toBe(`success: ${finished}`);
    if (action === "editDelete") {
      expect(messages).toContain("success: Deleted post in r/privacy \u201cMy cat\u201d without a replacement.");
      expect(outcome.mutatedItems[0]).toEqual({ ...link, archived: true, deleted: true });
      // Its saved copy says what became of it: deleted, not replaced.
      expect(outcome.archiveRecords.map((record) => record.action)).toEqual(["delete", "editDelete"]);
    } else {
      expect(progress.find((event) => event.itemId === "t3_l0" && event.phase === "skip")).toBeDefined();
      expect(outcome.mutatedItems.map((item) => item.id)).toEqual(["i0"]);
    }
  });

  it("counts a refused delete after a replacement as both edited and skipped, keeping the replaced copy", async () => {
    const connector = new ScriptedConnector();
    connector.refuse.add("delete i0");
    const list = items(1);
    const { outcome, progress, messages } = await run(
      makeJob({ action: "editDelete", dryRun: false }),
      list,
      connector,
    );
    expect(outcome.summary).toMatchObject({ matched: 1, edited: 1, deleted: 0, skipped: 1 });
    expect(outcome.mutatedItems).toEqual([{ ...list[0], body: "Removed by Tidora.", archived: true, edited: true }]);
    expect(messages[2]).toBe(
      "warning: Skipped comment in r/privacy “My old phone number is in here”: No delete for t1_0",
    );
    expect(progress.at(-2)).toMatchObject({ phase: "skip", message: "No delete for t1_0" });
  });

  it("does nothing else to an item whose copy was refused", async () => {
    const connector = new ScriptedConnector();
    connector.refuse.add("archive i0");
    const { outcome } = await run(makeJob({ action: "delete", dryRun: false }), items(2), connector);
    expect(connector.calls).toEqual(["archive i0", "archive i1", "delete i1"]);
    expect(outcome.summary).toMatchObject({ matched: 2, archived: 1, deleted: 1, skipped: 1 });
  });

  it("pauses before the first item when asked from the start", async () => {
    const connector = new ScriptedConnector();
    const { outcome, progress, checkpoints, messages } = await run(
      makeJob({ dryRun: false }),
      items(3),
      connector,
      () => true,
    );
    expect(connector.calls).toEqual([]);
    expect(messages).toEqual([
      "info: Cleanup started for 3 matching items.",
      "warning: Cleanup paused after 0 of 3 items.",
    ]);
    expect(progress.at(-1)).toEqual({
      completed: 0,
      total: 3,
      message: "Paused with 3 items remaining.",
      phase: "pause",
    });
    expect(checkpoints).toEqual([]);
    expect(outcome).toMatchObject({ paused: true, nextIndex: 0 });
  });

  it("pauses only between items, and a pause during the last item still finishes", async () => {
    const connector = new ScriptedConnector();
    let pause = false;
    const onProgress = (event: RunProgress) => {
      if (event.phase === "archive" && event.itemId === "t1_1") pause = true;
    };
    const outcome = await runCleanup(planOf(makeJob({ action: "delete", dryRun: false }), items(4)), connector, {
      shouldPause: () => pause,
      onProgress,
    });
    expect(connector.calls).toEqual(["archive i0", "delete i0", "archive i1", "delete i1"]);
    expect(outcome).toMatchObject({ paused: true, nextIndex: 2, summary: { matched: 2, deleted: 2 } });
    expect(outcome.logs.at(-1)?.message).toBe("Cleanup paused after 2 of 4 items.");

    let asked = false;
    const lastItem = await runCleanup(planOf(makeJob({ dryRun: false }), items(2)), new ScriptedConnector(), {
      shouldPause: () => asked,
      onProgress: (event) => {
        if (event.itemId === "t1_1") asked = true;
      },
    });
    expect(lastItem).toMatchObject({ paused: false, nextIndex: 2 });
  });

  it("lets a connector exception out unchanged, with only finished items in the last checkpoint", async () => {
    const connector = new ScriptedConnector();
    const failure = new Error("Reddit is unreachable");
    connector.fail.set("edit i1", failure);
    const checkpoints: RunCheckpoint[] = [];
    const progress: RunProgress[] = [];
    const plan = planOf(makeJob({ action: "editDelete", dryRun: false }), items(3));
    await expect(
      runCleanup(plan, connector, { onCheckpoint: (c) => checkpoints.push(c), onProgress: (p) => progress.push(p) }),
    ).rejects.toBe(failure);
    expect(checkpoints).toHaveLength(1);
    expect(checkpoints[0]).toMatchObject({ nextIndex: 1, completed: 1, summary: { archived: 1 } });
    expect(checkpoints[0]?.archiveRecords).toHaveLength(1);
    expect(progress.at(-1)?.message).toBe("Replacing comment t1_1.");
    expect(connector.calls).not.toContain("archive i2");
  });

  it("hands out checkpoints that later items do not change", async () => {
    const checkpoints: RunCheckpoint[] = [];
    await runCleanup(planOf(makeJob({ dryRun: false }), items(2)), new ScriptedConnector(), {
      onCheckpoint: (c) => checkpoints.push(c),
    });
    expect(checkpoints[0]?.mutatedItems).toHaveLength(1);
    expect(checkpoints[0]?.archiveRecords).toHaveLength(1);
    expect(checkpoints[0]?.logs).toHaveLength(2);
  });

  it("resumes from the unfinished items and merges to the whole run's counters", async () => {
    const job = makeJob({ action: "delete", dryRun: false });
    const connector = new ScriptedConnector();
    connector.refuse.add("delete i5");
    const list = buildCleanupPlan(job, items(10)).items;
    let finished = 0;
    const first = await runCleanup(planOf(job, list), connector, {
      shouldPause: () => finished >= 4,
      onCheckpoint: () => (finished += 1),
    });
    expect(first).toMatchObject({ paused: true, nextIndex: 4 });
    const second = await runCleanup(planOf(job, list.slice(first.nextIndex)), connector);
    expect(second.logs[0]?.id).toMatch(/^run-log-\d+-0$/);
    expect(second.summary.matched).toBe(6);
    expect(mergeRunSummaries(job, first.summary, second.summary)).toEqual({
      jobId: job.id,
      matched: 10,
      archived: 10,
      edited: 0,
      deleted: 9,
      skipped: 1,
      dryRun: false,
    });
  });
});

describe("run helpers", () => {
  it("makes log entries with the sequence and the local time", () => {
    const before = Date.now();
    const entry = makeRunLogEntry("warning", "Careful", 3);
    const [, millis, sequence] = /^run-log-(\d+)-(\d+)$/.exec(entry.id) ?? [];
    expect(Number(millis)).toBeGreaterThanOrEqual(before);
    expect(sequence).toBe("3");
    const now = new Date(Number(millis));
    const local = `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
    expect(entry).toMatchObject({ time: local, level: "warning", message: "Careful" });
  });

  it("merges with no earlier summary and takes the job's id and preview flag", () => {
    const part = { jobId: "old", matched: 2, archived: 1, edited: 1, deleted: 0, skipped: 1, dryRun: false };
    expect(mergeRunSummaries(makeJob({ id: "new", dryRun: true }), undefined, part)).toEqual({
      ...part,
      jobId: "new",
      dryRun: true,
    });
  });

  it.each([
    [5, 10, 2500, { activeMs: 2500, remaining: 5, itemsPerSecond: 2 }],
    [5, 10, 0, { activeMs: 0, remaining: 5, itemsPerSecond: 0 }],
    [0, 10, 1000, { activeMs: 1000, remaining: 10, itemsPerSecond: 0 }],
    [12, 10, 1000, { activeMs: 1000, remaining: 0, itemsPerSecond: 12 }],
  ])("runMetrics(%i, %i, %i)", (completed, total, activeMs, expected) => {
    expect(runMetrics(completed, total, activeMs)).toEqual(expected);
  });

  it("defaults the active time to 0", () => {
    expect(runMetrics(3, 4)).toEqual({ activeMs: 0, remaining: 1, itemsPerSecond: 0 });
  });
});
