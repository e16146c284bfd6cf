// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
import { describe, expect, it } from "vitest";
import type { PresetSchedule, ScheduleEntry } from "../../../engine/index.ts";
import { makeItem } from "../../../engine/test-support/fixtures.ts";
import { quietPeriod, stopAfterTest, until, usePageTestServer } from "../../test-support/page-test-kit.ts";
import {
  HeldRequests,
  MemoryStorage,
  aliceItems,
  deleteJob,
  openPage,
  routeService,
} from "../../test-support/run-test-fixtures.ts";
import { registerRunControl, store } from "../store.ts";
import { startScheduler } from "./scheduler.ts";

const server = usePageTestServer();
const account = "reddit-live:alice";
const now = Date.parse("2024-03-06T12:00:00.000Z");
// Weekly on Monday 09:00 UTC, set up the week before: Monday 2024-03-04's run is owed.
const schedule = (change: Partial<PresetSchedule> = {}): PresetSchedule => ({
  timing: { repeat: { every: "week", weekday: 1 }, time: "09:00", timeZone: "UTC", startsOn: "2024-02-26" },
  accountId: account,
  enabled: true,
  confirmed: { at: "2024-02-26T10:00:00.000Z", count: 3 },
  handledUpTo: "2024-02-26T10:00:00.000Z",
  ...change,
});
const preset = { id: "preset-1", name: "Old comments", job: { action: "delete", filters: { keyword: "phone" } } };

/** Serves one schedule and keeps what the page sends back. */
function serve(entrySchedule: PresetSchedule) {
  const saved: PresetSchedule[] = [];
  const records: Record<string, unknown>[] = [];
  const entry = (): ScheduleEntry => ({
    presetId: "preset-1",
    schedule: saved.at(-1) ?? entrySchedule,
    updatedAt: "",
    runs: [...records].reverse() as ScheduleEntry["runs"],
  });
  server().route("GET", "/api/schedules", () => ({ body: { schedules: [entry()] } }));
  server().route("GET", "/api/presets", { body: { presets: [preset] } });
  server().route("POST", "/api/schedules/preset-1", (request) => {
    saved.push(JSON.parse(request.body).schedule);
    return { body: entry() };
  });
  server().route("POST", "/api/schedules/preset-1/runs", (request) => {
    records.push(JSON.parse(request.body).run);
    return { body: entry() };
  });
  return { saved, records };
}

/** Starts the scheduler at `now` with a history load that brings `items`; counts loads and runs. */
function start(items = [makeItem({ accountId: account, body: "no match here" })]) {
  const counts = { loads: 0, runs: 0 };
  registerRunControl({ run: () => void (counts.runs += 1), pause: () => undefined, stop: () => undefined });
  stopAfterTest(
    startScheduler({
      loadHistory: async () => {
        counts.loads += 1;
        store.items.value = items;
      },
      now: () => now,
      storage: new MemoryStorage(),
      firstTickMs: 0,
      tickMs: 20,
    }),
  );
  return counts;
}

describe("when a due schedule runs", () => {
  it.each([
    ["its preview is not confirmed", schedule({ confirmed: undefined, enabled: false })],
    ["it is switched off", schedule({ enabled: false })],
    ["its due time is handled already", schedule({ handledUpTo: "2024-03-04T09:00:00.000Z" })],
  ])("runs nothing when %s", async (_case, given) => {
    const sent = serve(given);
    store.redditStatus.value = { connected: true, account: { id: account } } as never;
    const counts = start();
    await until(() => server().requests.filter((r) => r.path === "/api/schedules").length >= 3, "a few looks");
    expect(counts).toEqual({ loads: 0, runs: 0 });
    expect(sent).toEqual({ saved: [], records: [] });
  });

  it("waits for a lapsed sign-in: says so once, keeps the due time owed, loads nothing", async () => {
    const sent = serve(schedule());
    store.redditStatus.value = { connected: false } as never;
    const counts = start();
    await until(() => sent.records.length === 1, "the waiting record");
    await until(() => server().requests.filter((r) => r.path === "/api/schedules").length >= 4, "more looks");
    expect(sent.records).toEqual([
      {
        dueAt: "2024-03-04T09:00:00.000Z",
        startedAt: new Date(now).toISOString(),
        state: "waiting",
        matched: 0,
        reason: "The Reddit sign-in has lapsed. Sign in again on Accounts, and the scheduled run goes on.",
      },
    ]);
    expect(sent.saved).toEqual([]);
    expect(counts).toEqual({ loads: 0, runs: 0 });
  });

  it("loads the history afresh, and a plan with nothing in it is recorded as nothing matched", async () => {
    const sent = serve(schedule());
    store.redditStatus.value = { connected: true, account: { id: account } } as never;
    const counts = start();
    await until(() => sent.records.some((record) => record["state"] === "nothingMatched"), "the record");
    await quietPeriod();
    expect(counts).toEqual({ loads: 1, runs: 0 });
    // The due time is handled before the run goes on, so it is never run twice.
    expect(sent.saved.map((saved) => saved.handledUpTo)).toEqual(["2024-03-04T09:00:00.000Z"]);
    expect(store.job.value).toMatchObject({
      action: "delete",
      dryRun: false,
      filters: { keyword: "phone", accountId: account },
    });
  });

  it("starts the run when the plan holds items, once", async () => {
    const sent = serve(schedule());
    store.redditStatus.value = { connected: true, account: { id: account } } as never;
    const counts = start([makeItem({ accountId: account, body: "my phone number" })]);
    await until(() => counts.runs === 1, "the run");
    await quietPeriod(100);
    expect(counts.runs).toBe(1);
    expect(sent.records).toEqual([
      { dueAt: "2024-03-04T09:00:00.000Z", startedAt: new Date(now).toISOString(), state: "running", matched: 1 },
    ]);
  });

  it("pauses a run Reddit refuses more than three items of in a row, saying why", async () => {
    const sent = serve(schedule());
    const refused = { status: 422, body: { error: "Reddit cannot edit a link post.", code: "not_editable" } };
    const failing = new Map(aliceItems(8).map((item) => [item.remoteId, refused]));
    const ledger = routeService(server(), new HeldRequests(), failing);
    stopAfterTest(openPage());
    store.allAccounts.value = [
      {
        id: account,
        service: "reddit",
        username: "alice",
        displayName: "alice",
        status: "connected",
        archivedCount: 0,
        deletedCount: 0,
      },
    ];
    store.redditStatus.value = { connected: true, account: { id: account } } as never;
    store.job.value = deleteJob();
    server().route("GET", "/api/presets", {
      body: { presets: [{ ...preset, job: { action: "edit", archiveFirst: false, filters: { keyword: "phone" } } }] },
    });
    stopAfterTest(
      startScheduler({
        loadHistory: async () => void (store.items.value = aliceItems(8)),
        now: () => now,
        storage: new MemoryStorage(),
        firstTickMs: 0,
        tickMs: 20,
      }),
    );
    const reason =
      "Reddit refused 4 items in a row (the last: Reddit cannot edit a link post). Look at the run, then resume to go on or stop it.";
    await until(
      () => store.runStatus.value.phase === "paused" && store.runStatus.value.message === reason,
      "the pause",
    );
    await quietPeriod();
    const edits = ledger.sent.filter((change) => change.what === "edit").map((change) => change.itemId);
    expect(edits).toEqual(["t1_1", "t1_2", "t1_3", "t1_4"]);
    expect(store.runStatus.value.message).toBe(reason);
    expect(sent.records.at(-1)).toMatchObject({ state: "waiting", reason, matched: 8 });
  });
});
