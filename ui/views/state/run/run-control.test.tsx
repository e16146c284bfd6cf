// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
import { effect } from "@preact/signals";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { TestReply } from "../../../engine/test-support/local-api-server.ts";
import { useLocalApiServer } from "../../../engine/test-support/use-local-api-server.ts";
import { pauseCleanup, startCleanup, stopCleanup, store } from "../store.ts";
import { RunStatusBox } from "../../run-display/RunStatusBox.tsx";
import { PAUSED_RUN_KEY, itemsKey, partKey, pausedRunKeys } from "./paused-run-record.ts";
import { RUN_POINTER_KEY } from "./run-pointer.ts";
import type { PausedRun } from "../run-types.ts";
import type { LedgerStandIn } from "../../test-support/ledger-stand-in.ts";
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
  storeEarlierRecord,
} from "../../test-support/run-test-fixtures.ts";

const server = useLocalApiServer();
let held: HeldRequests;
let failing: Map<string, TestReply>;
let ledger: LedgerStandIn;
let closePage: (() => void) | undefined;

beforeEach(() => {
  localStorage.clear();
  held = new HeldRequests();
  failing = new Map();
  ledger = routeService(server, held, failing);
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

/** A page start that already knows the Reddit sign-in is valid (as the page learns soon after). */
function signedIn() {
  store.redditStatus.value = { connected: true, username: "alice" } as never;
}

function logMessages(): string[] {
  return store.logs.value.map((entry) => entry.message);
}

/** The keys local storage holds that are about runs: the ledger's pointer at most. */
function runKeys(storage: Storage = localStorage): string[] {
  const keys = Array.from({ length: storage.length }, (_, index) => storage.key(index) ?? "");
  return keys.filter((key) => key.startsWith(PAUSED_RUN_KEY) || key === RUN_POINTER_KEY);
}

/** Starts the run and waits until the change of item `id` is in flight, held there until released. */
async function startHeldAt(id: string) {
  const arrived = held.hold(id);
  startCleanup();
  await arrived;
}

async function until(phase: string) {
  await waitFor(() => expect(store.runStatus.value.phase).toBe(phase));
}

/** Waits until the ledger's unfinished run is offered with its items loaded, so Resume takes effect. */
async function untilOffered() {
  await waitFor(() => {
    expect(store.runStatus.value.phase).toBe("paused");
    expect(store.pausedRun.value?.ledger?.itemsPending).not.toBe(true);
  });
}

/** Waits until `count` runs have finished. A finished live run whose deletions change the plan goes
 * back to idle at once, so the finish is read from the diagnostics. */
async function untilFinished(count = 1, timeout = 1000) {
  await waitFor(
    () => expect(store.diagnostics.value.filter((entry) => / finished$/.test(entry.title))).toHaveLength(count),
    { timeout },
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
    await waitFor(() => expect(screen.getByText("Paused with 6 items left.")).toBeTruthy());
    const run = ledger.latest();
    expect(run?.state).toBe("paused");
    expect(ledger.idsIn(run, "deleted")).toEqual(["t1_1", "t1_2", "t1_3", "t1_4"]);
    expect(ledger.openIds(run)).toEqual(["t1_5", "t1_6", "t1_7", "t1_8", "t1_9", "t1_10"]);
    expect(logMessages()).toContain("Cleanup paused with 6 items left.");
    expect(ledger.finished()).toHaveLength(0);
    expect(runKeys()).toEqual([RUN_POINTER_KEY]);

    // A restart: nothing loaded yet, the job and the paused status come back from the ledger; the
    // preview toggle is as a fresh page sets it (on), not as the run had it.
    reopen();
    await untilOffered();
    expect(store.job.value).toEqual({ ...deleteJob(), dryRun: true });
    expect(store.runStatus.value).toMatchObject({ phase: "paused", completed: 4, total: 10 });
    expect(store.runStatus.value.startedAt).toBe(run?.startedAt);
    expect(screen.getByText("Paused with 6 items left.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Resume" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Pause" })).toBeNull();

    const seventh = held.hold("t1_7");
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await seventh;
    // Progress reaches the page at most every PROGRESS_SHOWN_MS, so the count may follow a moment later.
    await waitFor(() => expect(store.runStatus.value.completed).toBe(6));
    held.release("t1_7");
    await untilFinished();

    // The finished live run's result stays, though nothing is loaded after the restart.
    expect(store.runStatus.value.phase).toBe("done");
    expect(deletedIds(ledger)).toEqual(aliceItems(10).map((item) => item.id));
    const finished = ledger.finished();
    expect(finished).toHaveLength(1);
    expect(ledger.idsIn(finished[0], "deleted")).toEqual(aliceItems(10).map((item) => item.id));
    expect(finished[0]?.summary).toMatchObject({ matched: 10, deleted: 10, archived: 10, skipped: 0 });
    expect(finished[0]?.copies).toHaveLength(10);
    expect(runKeys()).toEqual([]);
    expect(recordedRuns(server)).toHaveLength(0);
  });

  it("survives the app closing in the middle of an item, and the closed page never writes again", async () => {
    open(() => loadAlice(aliceItems(6)));
    await startHeldAt("t1_3");
    // The page goes away while the third item's change is in flight.
    reopen(signedIn);
    expect(store.runStatus.value.phase).not.toBe("running");
    // The new page takes the run over by itself (it was left working) and meets the change on its way.
    await waitFor(() => expect(server.requests.some((request) => request.path.endsWith("/claim"))).toBe(true));
    await waitFor(() => expect(store.runStatus.value.completed).toBe(2));

    // The old page's change finally answers: the item is done, and the new page goes on from it
    // without sending it again.
    held.release("t1_3");
    await waitFor(() => expect(ledger.finished()).toHaveLength(1), { timeout: 4000 });
    expect(deletedIds(ledger)).toEqual(["t1_1", "t1_2", "t1_3", "t1_4", "t1_5", "t1_6"]);
    expect(ledger.finished()[0]?.summary).toMatchObject({ deleted: 6 });
  });

  it.each([
    ["after the service stored it", true],
    ["before the service stored it", false],
  ])("is finished exactly once when the app closes while the run is being finished %s", async (_case, stores) => {
    let finishes = 0;
    server.routeMatching("POST", /\/api\/ledger\/runs\/1\/finish/, async (request) => {
      finishes += 1;
      if (finishes > 1) return ledger.handle(request);
      if (stores) await ledger.handle(request);
      // The app closes before the answer comes back.
      return new Promise<TestReply>(() => {});
    });
    open(() => loadAlice(aliceItems(3)));
    startCleanup();
    await waitFor(() => expect(store.runStatus.value.message).toBe("Saving cleanup history."));
    await waitFor(() => expect(finishes).toBe(1));

    reopen(signedIn);
    // Either the ledger has the run finished and nothing is offered, or the new page finishes it.
    await waitFor(() => expect(ledger.latest()?.state).toBe("finished"));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(finishes).toBe(stores ? 1 : 2);
    expect(ledger.runs).toHaveLength(1);
    expect(deletedIds(ledger)).toEqual(["t1_1", "t1_2", "t1_3"]);
    if (stores) expect(store.runStatus.value.phase).toBe("idle");
  });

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
    expect(ledger.finished()).toHaveLength(1);
    expect(runKeys()).toEqual([]);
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

  it("still finishes when the service cannot finish the run, which stays in the ledger to finish later", async () => {
    server.routeMatching("POST", /\/api\/ledger\/runs\/\d+\/finish/, {
      status: 500,
      body: { error: "database is locked" },
    });
    open(() => loadAlice(aliceItems(2), deleteJob({ action: "archive" })));
    startCleanup();
    await until("done");
    expect(screen.getByText("Cleanup finished.")).toBeTruthy();
    expect(logMessages()).toContain("Cleanup finished, but local history was not saved: database is locked");
    expect(ledger.latest()?.state).toBe("working");
    expect(runKeys()).toEqual([RUN_POINTER_KEY]);
  });

  it("is finished after a restart of the service took its driver away meanwhile", async () => {
    open(() => loadAlice(aliceItems(2)));
    await startHeldAt("t1_2");
    // The service restarts: it hands the run to nobody until a page claims it again.
    ledger.latest()!.driver = "lost-in-the-restart";
    held.release("t1_2");
    await until("done");
    expect(server.requests.filter((request) => request.path.endsWith("/claim"))).toHaveLength(1);
    expect(ledger.latest()?.state).toBe("finished");
    expect(runKeys()).toEqual([]);
  });
});

describe("stopping", () => {
  it("drops a working run after the current item: nothing stays to resume and nothing is finished", async () => {
    open(() => loadAlice(aliceItems(5)));
    await startHeldAt("t1_2");
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(screen.getByText("Stopping after the current item finishes.")).toBeTruthy();
    held.release("t1_2");
    await until("idle");
    expect(store.queueItems.value).toEqual([]);
    expect(store.pausedRun.value).toBeUndefined();
    expect(runKeys()).toEqual([]);
    expect(logMessages()).toContain("Cleanup stopped. Start a fresh run whenever you're ready.");
    expect(ledger.latest()?.state).toBe("stopped");
    expect(ledger.finished()).toHaveLength(0);
    expect(deletedIds(ledger)).toEqual(["t1_1", "t1_2"]);
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
  });

  it("forgets a paused run at once", async () => {
    open(() => loadAlice(aliceItems(4)));
    await startHeldAt("t1_2");
    pauseCleanup();
    held.release("t1_2");
    await waitFor(() => expect(screen.getByText("Paused with 2 items left.")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(store.runStatus.value.phase).toBe("idle");
    expect(store.queueItems.value).toEqual([]);
    expect(runKeys()).toEqual([]);
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
    await waitFor(() => expect(ledger.latest()?.state).toBe("stopped"));
    reopen();
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(store.runStatus.value.phase).toBe("idle");
  });

  it("ends a preview after the current item, stopped in the ledger with nothing previewed", async () => {
    open(() => loadAlice(aliceItems(4), deleteJob({ dryRun: true })));
    // A preview makes no requests per item, so Stop is pressed from within the first item's progress.
    const stopAtFirst = effect(() => {
      if (store.queueItems.value.length > 0 && store.runStatus.value.pauseRequested !== true) stopCleanup();
    });
    startCleanup();
    await until("idle");
    stopAtFirst();
    expect(logMessages()).toContain("Cleanup stopped. Start a fresh run whenever you're ready.");
    expect(store.previewRun.value).toBeUndefined();
    await waitFor(() => expect(ledger.latest()?.state).toBe("stopped"));
    expect(ledger.finished()).toHaveLength(0);
  });
});

describe("a failing connector", () => {
  it("pauses at the failed item for the person, so the run resumes from it", async () => {
    failing.set("t1_7", { status: 403, body: { error: "Reddit refused the request." } });
    open(() => loadAlice(aliceItems(10)));
    startCleanup();
    await until("paused");
    expect(screen.getByText("Paused for you: Reddit refused the request. Resume to go on.")).toBeTruthy();
    const entry = store.queueItems.value[0];
    expect(entry).toMatchObject({ label: "Cleanup interrupted", meta: "4 items left", status: "error" });
    // The item the run stopped at no longer shows as under way, in colour or in words.
    expect(store.queueItems.value.filter((item) => item.status === "active")).toEqual([]);
    expect(store.queueItems.value[1]).toMatchObject({ label: "Deleting comment stopped", status: "error" });
    expect(store.diagnostics.value[0]?.title).toBe("Cleanup interrupted with checkpoint");
    await waitFor(() => expect(ledger.latest()?.state).toBe("paused"));
    expect(ledger.openIds(ledger.latest())).toEqual(["t1_7", "t1_8", "t1_9", "t1_10"]);
    // The six items deleted before the failure leave the list, and the counters count them once.
    const account = () =>
      store.allAccounts.value.find((candidate) => candidate.id === store.job.value.filters.accountId);
    expect(store.plan.value.items.map((item) => item.id)).toEqual(["t1_7", "t1_8", "t1_9", "t1_10"]);
    expect(account()?.deletedCount).toBe(6);

    failing.clear();
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await untilFinished();
    expect(deletedIds(ledger).slice(6)).toEqual(["t1_7", "t1_7", "t1_8", "t1_9", "t1_10"]);
    expect(ledger.finished()[0]?.summary).toMatchObject({ matched: 10, deleted: 10 });
    expect(account()?.deletedCount).toBe(10);
  });

  it("ends in an error when the ledger refuses the run at its start, and nothing is sent", async () => {
    server.route("POST", "/api/ledger/drafts", {
      status: 409,
      body: { error: "Another cleanup run is not finished yet. Resume or stop it before starting a new one." },
    });
    open(() => loadAlice(aliceItems(3)));
    startCleanup();
    await until("error");
    expect(store.runStatus.value.message).toContain("Another cleanup run is not finished yet");
    expect(deletedIds(ledger)).toEqual([]);
    expect(runKeys()).toEqual([]);
  });
});

describe("a preview", () => {
  it("is kept in the ledger, and followed by the live run of the same items while the preview toggle stays on", async () => {
    open(() => loadAlice(aliceItems(3), deleteJob({ dryRun: true })));
    startCleanup();
    await until("done");
    expect(store.runStatus.value.message).toBe("Preview ready.");
    expect(store.previewRun.value).toMatchObject({ count: 3, breakdown: "3 comments", action: "delete" });
    expect(deletedIds(ledger)).toEqual([]);
    const preview = ledger.finished()[0];
    expect(preview?.job.dryRun).toBe(true);
    expect(ledger.idsIn(preview, "checked")).toEqual(["t1_1", "t1_2", "t1_3"]);
    expect(preview?.summary).toMatchObject({ dryRun: true, matched: 3 });
    expect(preview?.copies).toEqual([]);

    startCleanup();
    await untilFinished(2);
    expect(deletedIds(ledger)).toEqual(["t1_1", "t1_2", "t1_3"]);
    expect(ledger.finished()[1]?.job.dryRun).toBe(false);
    expect(store.job.value.dryRun).toBe(true);
    expect(store.previewRun.value).toBeUndefined();
    expect(recordedRuns(server)).toHaveLength(0);
  });

  it("paused, survives a restart and resumes from where it checked", async () => {
    open(() => loadAlice(aliceItems(400), deleteJob({ dryRun: true })));
    const pauseMidway = effect(() => {
      if (store.runStatus.value.completed >= 150 && store.runStatus.value.pauseRequested !== true) pauseCleanup();
    });
    startCleanup();
    await until("paused");
    pauseMidway();
    await waitFor(() => expect(ledger.latest()?.state).toBe("paused"));
    const checked = ledger.idsIn(ledger.latest(), "checked").length;
    expect(checked).toBeGreaterThanOrEqual(150);
    expect(checked).toBeLessThan(400);

    // The new page loads the same history; the resumed preview is then of the plan on screen.
    reopen(() => loadAlice(aliceItems(400), deleteJob({ dryRun: true })));
    await untilOffered();
    expect(store.runStatus.value).toMatchObject({ mode: "preview", completed: checked, total: 400 });
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await untilFinished();
    expect(ledger.idsIn(ledger.latest(), "checked")).toHaveLength(400);
    expect(ledger.latest()?.state).toBe("finished");
    expect(deletedIds(ledger)).toEqual([]);
    expect(store.runStatus.value).toMatchObject({ phase: "done", message: "Preview ready." });
    expect(store.previewRun.value?.planKey).toBe(store.planKey.value);
    // So the next press is its live run.
    startCleanup();
    await untilFinished(2, 15_000);
    expect(ledger.latest()?.job.dryRun).toBe(false);
    expect(deletedIds(ledger)).toHaveLength(400);
  });
});

describe("a preview of many items", () => {
  it("tells the ledger how far it got in few requests, writes nothing per item, and shows the newest lines when finishing fails", async () => {
    const storage = new MemoryStorage();
    const written: string[] = [];
    storage.onSetItem = (key) => written.push(key);
    open(() => loadAlice(aliceItems(600), deleteJob({ dryRun: true })), storage);
    startCleanup();
    await until("done");
    const preview = ledger.finished()[0];
    expect(ledger.idsIn(preview, "checked")).toHaveLength(600);
    // The newest 200 of its 1,202 lines (started, a copy and a deletion per item, finished).
    expect(preview?.logs).toHaveLength(200);
    expect(written).toEqual([RUN_POINTER_KEY]);
    const checks = server.requests.filter((request) => request.path.endsWith("/checked")).length;
    expect(checks).toBeGreaterThan(0);
    expect(checks).toBeLessThan(60);

    server.routeMatching("POST", /\/api\/ledger\/runs\/2\/finish/, {
      status: 500,
      body: { error: "database is locked" },
    });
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
    expect(deletedIds(ledger)).toEqual([]);
    const [left] = store.plan.value.items;
    startCleanup();
    await untilFinished(3);
    expect(deletedIds(ledger)).toEqual([left!.remoteId]);
  });
});

describe("a stored record of the earlier form at start", () => {
  const validRecord = (overrides: Partial<PausedRun> = {}): PausedRun => ({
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
    ...overrides,
  });

  const editHead = (edit: (head: Record<string, unknown>) => void) => () => {
    const head = JSON.parse(localStorage.getItem(PAUSED_RUN_KEY) ?? "{}") as Record<string, unknown>;
    edit(head);
    localStorage.setItem(PAUSED_RUN_KEY, JSON.stringify(head));
  };

  it.each<[string, () => void]>([
    ["not JSON", () => localStorage.setItem(PAUSED_RUN_KEY, "{not json")],
    ["an empty job id", editHead((head) => (head.job = { ...deleteJob(), id: "" }))],
    ["no job", editHead((head) => delete head.job)],
    ["no remaining items", () => localStorage.removeItem(itemsKey("g1"))],
    ["a missing part", () => localStorage.removeItem(partKey("g1", 0))],
  ])("is ignored and removed when it has %s", async (_case, damage) => {
    storeEarlierRecord(localStorage, validRecord());
    damage();
    localStorage.setItem(`${PAUSED_RUN_KEY}.olderrun.part.0`, "{}");
    open();
    expect(store.runStatus.value.phase).toBe("idle");
    expect(store.pausedRun.value).toBeUndefined();
    expect(pausedRunKeys(localStorage)).toEqual([]);
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(ledger.runs).toEqual([]);
  });

  it("opens the page paused on the stored run as it was while the service cannot take it", async () => {
    server.route("POST", "/api/ledger/drafts", { status: 503, body: { error: "Tidora's service is starting." } });
    storeEarlierRecord(localStorage, validRecord());
    open();
    await waitFor(() => expect(store.pausedRun.value).toEqual(validRecord()));
    expect(store.runStatus.value).toMatchObject({
      phase: "paused",
      mode: "apply",
      message: "Paused with 2 items left.",
    });
    expect(store.job.value.action).toBe("delete");
    expect(store.selectedAccount.value?.displayName).toBe("alice");
    expect(pausedRunKeys(localStorage)).not.toEqual([]);
  });

  it("is moved into the ledger once, and offered from there", async () => {
    storeEarlierRecord(localStorage, validRecord());
    open();
    await untilOffered();
    await waitFor(() => expect(store.pausedRun.value?.ledger).toBeTruthy());
    expect(store.runStatus.value).toMatchObject({ mode: "apply", message: "Paused with 2 items left." });
    expect(ledger.runs).toHaveLength(1);
    expect(ledger.latest()?.state).toBe("paused");
    expect(ledger.openIds(ledger.latest())).toEqual(["t1_2", "t1_3"]);
    // Its finished part is kept as the run it was.
    expect(recordedRuns(server).map((run) => run.items.map((item) => item.id))).toEqual([["t1_1"]]);
    expect(pausedRunKeys(localStorage)).toEqual([]);

    reopen();
    await untilOffered();
    expect(ledger.runs).toHaveLength(1);
    expect(recordedRuns(server)).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await untilFinished();
    expect(deletedIds(ledger)).toEqual(["t1_2", "t1_3"]);
  });

  it("moves a stored preview into the ledger as a paused preview, with nothing of it recorded apart", async () => {
    storeEarlierRecord(localStorage, validRecord({ job: deleteJob({ dryRun: true }) }));
    open();
    await waitFor(() => expect(store.pausedRun.value?.ledger).toBeTruthy());
    expect(ledger.latest()?.job.dryRun).toBe(true);
    expect(ledger.latest()?.state).toBe("paused");
    expect(recordedRuns(server)).toHaveLength(0);
    expect(pausedRunKeys(localStorage)).toEqual([]);
  });
});

describe("a full local storage", () => {
  it("costs the run nothing: it goes on and finishes in the ledger", async () => {
    const storage = new MemoryStorage(0);
    open(() => loadAlice(aliceItems(8)), storage);
    startCleanup();
    await untilFinished();
    expect(deletedIds(ledger)).toHaveLength(8);
    expect(ledger.finished()).toHaveLength(1);
    expect(runKeys(storage)).toEqual([]);
  });
});
