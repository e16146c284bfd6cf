// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
import { effect } from "@preact/signals";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { TestReply } from "../../../engine/test-support/local-api-server.ts";
import { useLocalApiServer } from "../../../engine/test-support/use-local-api-server.ts";
import { pauseCleanup, startCleanup, stopCleanup, store } from "../store.ts";
import { RunStatusBox } from "../../run-display/RunStatusBox.tsx";
import { PAUSED_RUN_KEY, itemsKey, partKey, pausedRunKeys, readPausedRun } from "./paused-run-record.ts";
import { PausedRunStorage } from "./paused-run-storage.ts";
import { UNSAVED_PROGRESS_WARNING } from "./run-session.ts";
import type { PausedRun } from "../run-types.ts";
import {
  HeldRequests,
  MemoryStorage,
  aliceItems,
  deleteJob,
  deletedIds,
  loadAlice,
  openPage,
  recordedRuns,
  routeService,
} from "../../test-support/run-test-fixtures.ts";

const server = useLocalApiServer();
let held: HeldRequests;
let failing: Map<string, TestReply>;
let closePage: (() => void) | undefined;

beforeEach(() => {
  localStorage.clear();
  held = new HeldRequests();
  failing = new Map();
  routeService(server, held, failing);
});

afterEach(() => {
  cleanup();
  closePage?.();
  closePage = undefined;
});

function open(setup?: () => void, storage?: Storage) {
  closePage = openPage(setup, storage);
  render(<RunStatusBox />);
}

/** Closes the page as the app closing would, and opens it again over the same local storage. */
function reopen(setup?: () => void) {
  cleanup();
  closePage?.();
  open(setup);
}

function logMessages(): string[] {
  return store.logs.value.map((entry) => entry.message);
}

/** Starts the run and waits until the request for item `id` is in flight, held there until released. */
async function startHeldAt(id: string) {
  const arrived = held.hold(id);
  startCleanup();
  await arrived;
}

async function until(phase: string) {
  await waitFor(() => expect(store.runStatus.value.phase).toBe(phase));
}

/** Waits until `count` runs have finished. A finished live run whose deletions change the plan goes
 * back to idle at once, so the finish is read from the diagnostics. */
async function untilFinished(count = 1) {
  await waitFor(() =>
    expect(store.diagnostics.value.filter((entry) => / finished$/.test(entry.title))).toHaveLength(count),
  );
}

describe("a live run", () => {
  it("pauses after the item in progress and resumes after a restart without repeating or skipping one", async () => {
    open(() => loadAlice(aliceItems(10)));
    await startHeldAt("t1_4");
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(screen.getByText("Pausing after the current item finishes.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Pause" })).toBeNull();
    expect(screen.getByText("Pausing after current item")).toBeTruthy();
    held.release("t1_4");
    await until("paused");

    expect(screen.getByText("Paused with 6 items left.")).toBeTruthy();
    const stored = readPausedRun();
    expect(stored?.id).toBe("paused-job-local-001");
    expect(stored?.completedItems.map((item) => item.id)).toEqual(["t1_1", "t1_2", "t1_3", "t1_4"]);
    expect(stored?.remainingItems.map((item) => item.id)).toEqual(["t1_5", "t1_6", "t1_7", "t1_8", "t1_9", "t1_10"]);
    expect(logMessages()).toContain("Cleanup paused with 6 items left.");
    expect(recordedRuns(server)).toHaveLength(0);
    const startedAt = store.runStatus.value.startedAt;

    // A restart: nothing loaded yet, the job and the paused status come back from storage; the
    // preview toggle is as a fresh page sets it (on), not as the run had it.
    reopen();
    expect(store.job.value).toEqual({ ...deleteJob(), dryRun: true });
    expect(store.runStatus.value).toMatchObject({ phase: "paused", completed: 4, total: 10, startedAt });
    expect(screen.getByText("Paused with 6 items left.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Resume" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Pause" })).toBeNull();

    const seventh = held.hold("t1_7");
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await seventh;
    expect(store.runStatus.value.completed).toBe(6);
    expect(store.runStatus.value.startedAt).toBe(startedAt);
    held.release("t1_7");
    await untilFinished();

    // The finished live run's result stays, though nothing is loaded after the restart.
    expect(store.runStatus.value.phase).toBe("done");
    expect(deletedIds(server)).toEqual(aliceItems(10).map((item) => item.id));
    const runs = recordedRuns(server);
    expect(runs).toHaveLength(1);
    expect(runs[0]?.items.map((item) => item.id)).toEqual(aliceItems(10).map((item) => item.id));
    expect(runs[0]?.summary).toMatchObject({ matched: 10, deleted: 10, archived: 10, skipped: 0 });
    expect(runs[0]?.archiveRecords).toHaveLength(10);
    expect(pausedRunKeys(localStorage)).toEqual([]);
  });

  it("survives the app closing in the middle of an item, and the closed page never writes again", async () => {
    open(() => loadAlice(aliceItems(6)));
    await startHeldAt("t1_3");
    // The page goes away while the third item's request is in flight.
    reopen();
    expect(store.runStatus.value).toMatchObject({ phase: "paused", completed: 2, total: 6 });
    expect(screen.getByText("Paused with 4 items left.")).toBeTruthy();
    expect(readPausedRun()?.id).toBe("checkpoint-job-local-001");

    // The old page's request finally answers: nothing of it may reach the new page or storage.
    held.release("t1_3");
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(readPausedRun()?.remainingItems.map((item) => item.id)).toEqual(["t1_3", "t1_4", "t1_5", "t1_6"]);
    expect(store.runStatus.value.phase).toBe("paused");

    startCleanup();
    await untilFinished();
    // The interrupted item is done again from its start; every finished one exactly once.
    expect(deletedIds(server)).toEqual(["t1_1", "t1_2", "t1_3", "t1_3", "t1_4", "t1_5", "t1_6"]);
    const runs = recordedRuns(server);
    expect(runs).toHaveLength(1);
    expect(runs[0]?.items.map((item) => item.id)).toEqual(aliceItems(6).map((item) => item.id));
    expect(runs[0]?.mutatedItems.map((item) => item.id)).toEqual(aliceItems(6).map((item) => item.id));
    expect(runs[0]?.summary).toMatchObject({ matched: 6, deleted: 6 });
  });

  it.each([
    ["after the service stored it", true, 1],
    ["before the service stored it", false, 2],
  ])(
    "is recorded exactly once when the app closes while the run is being recorded %s",
    async (_case, stores, posts) => {
      const storedLogs: unknown[] = [];
      let answerFirst: (reply: TestReply) => void = () => {};
      server.route("POST", "/api/job-runs", (request) => {
        if (stores) storedLogs.unshift(...(JSON.parse(request.body) as { logs: unknown[] }).logs);
        // The app closes before the answer comes back.
        return new Promise<TestReply>((resolve) => (answerFirst = resolve));
      });
      server.route("GET", "/api/job-logs", () => ({ body: { logs: storedLogs } }));
      open(() => loadAlice(aliceItems(3)));
      startCleanup();
      await waitFor(() => expect(recordedRuns(server)).toHaveLength(1));
      expect(store.runStatus.value.message).toBe("Saving cleanup history.");

      reopen();
      expect(screen.getByText("Paused with 0 items left.")).toBeTruthy();
      server.route("POST", "/api/job-runs", { body: { archiveRecords: [], logs: [] } });
      fireEvent.click(screen.getByRole("button", { name: "Resume" }));
      await untilFinished();
      expect(recordedRuns(server)).toHaveLength(posts);
      expect(
        recordedRuns(server)
          .at(-1)
          ?.items.map((item) => item.id),
      ).toEqual(["t1_1", "t1_2", "t1_3"]);
      expect(deletedIds(server)).toEqual(["t1_1", "t1_2", "t1_3"]);
      expect(pausedRunKeys(localStorage)).toEqual([]);
      answerFirst({ body: { archiveRecords: [], logs: [] } });
    },
  );

  it("finishes normally when a pause is asked for during the last item", async () => {
    open(() => loadAlice(aliceItems(3), deleteJob({ action: "edit" })));
    await startHeldAt("t1_3");
    pauseCleanup();
    held.release("t1_3");
    await untilFinished();
    // Every item now reads the replacement, so a replace-only plan holds none; the live run's
    // result stays on screen all the same.
    expect(store.runStatus.value.phase).toBe("done");
    expect(store.plan.value.kept?.replaced).toBe(3);
    expect(recordedRuns(server)).toHaveLength(1);
    expect(pausedRunKeys(localStorage)).toEqual([]);
    expect(store.items.value.map((item) => item.body)).toEqual([
      "Removed by Tidora.",
      "Removed by Tidora.",
      "Removed by Tidora.",
    ]);
  });

  it("puts deleted items out of the plan and counts them on the account", async () => {
    open(() => loadAlice(aliceItems(3)));
    startCleanup();
    await untilFinished();
    expect(store.items.value.every((item) => item.deleted === true)).toBe(true);
    expect(store.plan.value.items).toEqual([]);
    expect(store.allAccounts.value[0]).toMatchObject({ deletedCount: 3, archivedCount: 3 });
    expect(store.allAccounts.value[0]?.lastRunAt).toBeTruthy();
    // The finished live run's result stays on screen although the plan changed.
    expect(store.runStatus.value.phase).toBe("done");
  });

  it("still finishes when the service cannot record the run", async () => {
    server.route("POST", "/api/job-runs", { status: 500, body: { error: "database is locked" } });
    open(() => loadAlice(aliceItems(2), deleteJob({ action: "archive" })));
    startCleanup();
    await until("done");
    expect(screen.getByText("Cleanup finished.")).toBeTruthy();
    expect(logMessages()).toContain("Cleanup finished, but local history was not saved: database is locked");
    expect(pausedRunKeys(localStorage)).toEqual([]);
  });
});

describe("stopping", () => {
  it("drops a working run after the current item: nothing stays to resume and nothing is recorded", async () => {
    open(() => loadAlice(aliceItems(5)));
    await startHeldAt("t1_2");
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(screen.getByText("Stopping after the current item finishes.")).toBeTruthy();
    expect(pausedRunKeys(localStorage)).toEqual([]);
    held.release("t1_2");
    await until("idle");
    expect(store.queueItems.value).toEqual([]);
    expect(store.pausedRun.value).toBeUndefined();
    expect(pausedRunKeys(localStorage)).toEqual([]);
    expect(logMessages()).toContain("Cleanup stopped. Start a fresh run whenever you're ready.");
    expect(recordedRuns(server)).toHaveLength(0);
    expect(deletedIds(server)).toEqual(["t1_1", "t1_2"]);
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
  });

  it("forgets a paused run at once", async () => {
    open(() => loadAlice(aliceItems(4)));
    await startHeldAt("t1_2");
    pauseCleanup();
    held.release("t1_2");
    await until("paused");
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(store.runStatus.value.phase).toBe("idle");
    expect(store.queueItems.value).toEqual([]);
    expect(pausedRunKeys(localStorage)).toEqual([]);
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
    reopen();
    expect(store.runStatus.value.phase).toBe("idle");
  });

  it("ends a preview after the current item without a preview record", async () => {
    open(() => loadAlice(aliceItems(4), deleteJob({ dryRun: true })));
    // A preview makes no requests, so Stop is pressed from within the first item's progress.
    const stopAtFirst = effect(() => {
      if (store.queueItems.value.length > 0 && store.runStatus.value.pauseRequested !== true) stopCleanup();
    });
    startCleanup();
    await until("idle");
    stopAtFirst();
    expect(logMessages()).toContain("Cleanup stopped. Start a fresh run whenever you're ready.");
    expect(store.previewRun.value).toBeUndefined();
    expect(recordedRuns(server)).toHaveLength(0);
  });
});

describe("a failing connector", () => {
  it("interrupts with a checkpoint, so the run resumes from the failed item", async () => {
    failing.set("t1_7", { status: 502, body: { error: "Reddit is not answering." } });
    open(() => loadAlice(aliceItems(10)));
    startCleanup();
    await until("paused");
    expect(screen.getByText("Interrupted. Resume from 4 items left.")).toBeTruthy();
    const entry = store.queueItems.value[0];
    expect(entry).toMatchObject({
      label: "Cleanup interrupted",
      meta: "4 items left",
      content: "Reddit is not answering.",
      status: "error",
    });
    // The item the run stopped at no longer shows as under way, in colour or in words.
    expect(store.queueItems.value.filter((item) => item.status === "active")).toEqual([]);
    expect(store.queueItems.value[1]).toMatchObject({ label: "Deleting comment stopped", status: "error" });
    expect(logMessages()).toContain("Cleanup interrupted and can resume: Reddit is not answering.");
    expect(store.diagnostics.value[0]?.title).toBe("Cleanup interrupted with checkpoint");
    expect(readPausedRun()?.remainingItems.map((item) => item.id)).toEqual(["t1_7", "t1_8", "t1_9", "t1_10"]);
    // The six items deleted before the failure leave the list, and the counters count them once.
    const account = () =>
      store.allAccounts.value.find((candidate) => candidate.id === store.job.value.filters.accountId);
    expect(store.plan.value.items.map((item) => item.id)).toEqual(["t1_7", "t1_8", "t1_9", "t1_10"]);
    expect(account()?.deletedCount).toBe(6);

    failing.clear();
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await untilFinished();
    expect(deletedIds(server).slice(6)).toEqual(["t1_7", "t1_7", "t1_8", "t1_9", "t1_10"]);
    expect(recordedRuns(server)[0]?.summary).toMatchObject({ matched: 10, deleted: 10 });
    expect(account()?.deletedCount).toBe(10);
  });

  it("ends in an error when the first item fails", async () => {
    failing.set("t1_1", { status: 500, body: { error: "No logged-in Reddit session" } });
    open(() => loadAlice(aliceItems(3)));
    startCleanup();
    await until("error");
    expect(store.runStatus.value).toMatchObject({ message: "No logged-in Reddit session", completed: 0, total: 3 });
    expect(store.queueItems.value[0]).toMatchObject({ label: "Cleanup stopped", meta: "Run error", status: "error" });
    expect(store.diagnostics.value[0]?.title).toBe("Cleanup error");
    expect(store.logs.value[0]).toMatchObject({ level: "error", message: "No logged-in Reddit session" });
    expect(pausedRunKeys(localStorage)).toEqual([]);
  });
});

describe("a preview", () => {
  it("is followed by the live run of the same items while the preview toggle stays on", async () => {
    open(() => loadAlice(aliceItems(3), deleteJob({ dryRun: true })));
    startCleanup();
    await until("done");
    expect(store.runStatus.value.message).toBe("Preview ready.");
    expect(store.previewRun.value).toMatchObject({ count: 3, breakdown: "3 comments", action: "delete" });
    expect(deletedIds(server)).toEqual([]);
    expect(recordedRuns(server)[0]?.summary).toMatchObject({ dryRun: true, matched: 3 });

    startCleanup();
    await untilFinished(2);
    expect(deletedIds(server)).toEqual(["t1_1", "t1_2", "t1_3"]);
    expect(store.job.value.dryRun).toBe(true);
    expect(store.previewRun.value).toBeUndefined();
  });
});

describe("a preview of many items", () => {
  it("records every line, stores no per-item record, and shows the newest lines when recording fails", async () => {
    const storage = new MemoryStorage();
    let writes = 0;
    storage.onSetItem = () => (writes += 1);
    open(() => loadAlice(aliceItems(600), deleteJob({ dryRun: true })), storage);
    startCleanup();
    await until("done");
    const recorded = recordedRuns(server)[0];
    expect(recorded?.items).toHaveLength(600);
    expect(recorded?.logs).toHaveLength(2 + 600 * 2); // started, a copy and a deletion per item, finished
    expect(writes).toBe(0);

    server.route("POST", "/api/job-runs", { status: 500, body: { error: "database is locked" } });
    // Another action makes another plan: the next press previews again instead of going live.
    store.job.value = { ...store.job.value, action: "edit" };
    startCleanup();
    await until("done");
    // The newest 200 of the second preview's 1,202 lines follow the warning: its finished line and
    // the 199 before it.
    const messages = logMessages();
    expect(messages.slice(0, 2)).toEqual([
      "Cleanup finished, but local history was not saved: database is locked",
      "Preview finished: 0 saved, 0 replaced, 0 deleted, 0 skipped.",
    ]);
    const shown = messages.slice(1, 201);
    expect(shown.slice(1).every((message) => /^Would (replace|save a copy of) /.test(message))).toBe(true);
    // The second preview's older lines are not shown: every "Would replace" line is among those 200.
    const replaced = (lines: string[]) => lines.filter((message) => message.startsWith("Would replace ")).length;
    expect(replaced(messages)).toBe(replaced(shown));
  });
});

describe("items kept from a finished preview's rows", () => {
  it("leave the preview on screen, and the next press previews again without them before any live run", async () => {
    open(() => loadAlice(aliceItems(3), deleteJob({ dryRun: true })));
    startCleanup();
    await until("done");
    for (const keep of [0, 0]) fireEvent.click(screen.getAllByRole("button", { name: "Will be cleaned" })[keep]!);
    expect(store.job.value.keep?.itemIds).toHaveLength(2);
    expect(store.runStatus.value).toMatchObject({ phase: "done", mode: "preview", message: "Preview ready." });
    expect(screen.getByText("Items were kept since this preview. Preview again before the live run.")).toBeTruthy();

    startCleanup();
    await waitFor(() => expect(store.previewRun.value?.count).toBe(1));
    expect(deletedIds(server)).toEqual([]);
    const [left] = store.plan.value.items;
    startCleanup();
    await untilFinished(3);
    expect(deletedIds(server)).toEqual([left!.remoteId]);
  });
});

describe("the stored record at start", () => {
  const validRecord = (): PausedRun => ({
    id: "paused-job-local-001",
    job: deleteJob(),
    completedItems: aliceItems(1),
    remainingItems: aliceItems(3).slice(1),
    archiveRecords: [],
    logs: [{ id: "run-log-1-0", time: "10:00", level: "info", message: "Cleanup started for 3 matching items." }],
    mutatedItems: [{ ...aliceItems(1)[0]!, deleted: true }],
    summary: { jobId: "job-local-001", matched: 1, archived: 0, edited: 0, deleted: 1, skipped: 0, dryRun: false },
    total: 3,
    activeMs: 1200,
    startedAt: "2026-06-19T10:00:00.000Z",
    pausedAt: "2026-06-19T10:01:00.000Z",
  });

  /** Stores a record as a page would have, then lets `damage` change what storage holds. */
  function plant(record: PausedRun, damage: (generation: string) => void = () => {}) {
    new PausedRunStorage(localStorage).write(record);
    damage((JSON.parse(localStorage.getItem(PAUSED_RUN_KEY) ?? "{}") as { generation: string }).generation);
  }
  const editHead = (edit: (head: Record<string, unknown>) => void) => () => {
    const head = JSON.parse(localStorage.getItem(PAUSED_RUN_KEY) ?? "{}") as Record<string, unknown>;
    edit(head);
    localStorage.setItem(PAUSED_RUN_KEY, JSON.stringify(head));
  };

  it.each<[string, (generation: string) => void]>([
    ["not JSON", () => localStorage.setItem(PAUSED_RUN_KEY, "{not json")],
    ["an empty job id", editHead((head) => (head.job = { ...deleteJob(), id: "" }))],
    ["no job", editHead((head) => delete head.job)],
    ["no remaining items", (generation) => localStorage.removeItem(itemsKey(generation))],
    ["a missing part", (generation) => localStorage.removeItem(partKey(generation, 0))],
  ])("is ignored when it has %s", (_case, damage) => {
    plant(validRecord(), damage);
    localStorage.setItem(`${PAUSED_RUN_KEY}.olderrun.part.0`, "{}");
    open();
    expect(store.runStatus.value.phase).toBe("idle");
    expect(store.pausedRun.value).toBeUndefined();
    expect(pausedRunKeys(localStorage)).toEqual([]);
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
  });

  it("opens the page paused on the stored run", () => {
    plant(validRecord());
    open();
    expect(store.pausedRun.value).toEqual(validRecord());
    expect(store.runStatus.value).toMatchObject({
      phase: "paused",
      mode: "apply",
      message: "Paused with 2 items left.",
      completed: 1,
      total: 3,
      activeMs: 1200,
      finishedAt: "2026-06-19T10:01:00.000Z",
    });
    expect(store.job.value.action).toBe("delete");
    expect(store.selectedAccount.value?.displayName).toBe("alice");
  });
});

describe("a full local storage", () => {
  it("lets the run go on, warns once, and leaves no outdated record behind", async () => {
    // Room for the first checkpoints only: every item's saved and changed copies take more.
    const storage = new MemoryStorage(JSON.stringify(aliceItems(8)).length * 2);
    open(() => loadAlice(aliceItems(8)), storage);
    await startHeldAt("t1_4");
    expect(pausedRunKeys(storage)).toEqual([]);
    expect(screen.getByText(UNSAVED_PROGRESS_WARNING)).toBeTruthy();
    held.release("t1_4");
    await untilFinished();
    expect(logMessages().filter((message) => message === UNSAVED_PROGRESS_WARNING)).toHaveLength(1);
    expect(deletedIds(server)).toHaveLength(8);
    expect(recordedRuns(server)).toHaveLength(1);
    expect(pausedRunKeys(storage)).toEqual([]);
  });
});
