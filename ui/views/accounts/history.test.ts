// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { defaultCleanupJob } from "../../engine/index.ts";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import type { TestReply } from "../../engine/test-support/local-api-server.ts";
import {
  quietPeriod,
  requestCount,
  routeConnection,
  stopAfterTest,
  until,
  usePageTestServer,
} from "../test-support/page-test-kit.ts";
import { store } from "../state/store.ts";
import { startRunControl } from "../state/run/run-control.ts";
import { MemoryStorage, storeEarlierRecord } from "../test-support/run-test-fixtures.ts";
import type { PausedRun } from "../state/run-types.ts";
import { updateFilters } from "../editor/update-job.ts";
import { watchAutomaticHistoryLoad } from "./auto-history-load.ts";
import { loadRedditHistory } from "./load-history.ts";
import { disconnect, loadItems } from "./panel-actions.ts";

const server = usePageTestServer();
const alice = makeAccount({ archivedCount: 0 });
const itemsPath = "/api/reddit/items";
const messages = () => store.logs.value.map((entry) => `${entry.level}: ${entry.message}`);

/** Alice signed in and chosen on Clean Up, with her history not loaded yet. */
function aliceChosen(filters: Parameters<typeof makeJob>[1] = {}): void {
  routeConnection(server(), { status: { connected: true, username: "alice", account: alice } });
  store.allAccounts.value = [alice];
  store.job.value = makeJob({ dryRun: false }, filters);
}

describe("the automatic history load", () => {
  it("keeps dates and content type, turns preview on, and after a failure tries again 10 s later", async () => {
    vi.useFakeTimers();
    aliceChosen({ from: "2024-03-01", to: "2024-03-31", contentType: "message" });
    const answers: TestReply[] = [
      { status: 502, body: { error: "Reddit is not answering." } },
      { body: { account: alice, items: [makeItem()] } },
    ];
    server().route("GET", itemsPath, () => answers.shift() ?? { status: 500, body: { error: "loaded twice" } });
    stopAfterTest(watchAutomaticHistoryLoad());

    await until(
      () => store.connectionError.value === "Reddit is not answering." && !store.loading.value,
      "the failure",
    );
    expect(messages()).toEqual([
      "error: Reddit is not answering.",
      "info: Loading Reddit history for the selected account.",
    ]);
    await vi.advanceTimersByTimeAsync(9_999);
    await quietPeriod();
    expect(requestCount(server(), itemsPath)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => store.items.value.length === 1 && !store.loading.value, "the retried load");

    expect(store.job.value).toMatchObject({
      dryRun: true,
      filters: { accountId: alice.id, from: "2024-03-01", to: "2024-03-31", contentType: "all" },
    });
    expect(store.activeView.value).toBe("cleanup");
    expect(messages()[0]).toBe("success: Loaded 1 Reddit items into the preview (1 comment).");
    await vi.advanceTimersByTimeAsync(60_000);
    await quietPeriod();
    expect(requestCount(server(), itemsPath)).toBe(2);
  });

  it("does not start off Clean Up or for an account that is not connected", async () => {
    aliceChosen();
    server().route("GET", itemsPath, { body: { account: alice, items: [] } });
    store.activeView.value = "accounts";
    stopAfterTest(watchAutomaticHistoryLoad());
    store.allAccounts.value = [{ ...alice, status: "needs-auth" }];
    store.activeView.value = "cleanup";
    await quietPeriod();
    expect(requestCount(server(), itemsPath)).toBe(0);
    store.allAccounts.value = [alice];
    await until(() => requestCount(server(), itemsPath) === 1 && !store.loading.value, "the load once connected");
    expect(messages()[0]).toBe("warning: Loaded 0 Reddit items into the preview.");
    expect(store.plan.value.items).toEqual([]);
  });
  it("after a restart with a paused live run, loads the account's history and leaves the run's job alone", async () => {
    routeConnection(server(), { status: { connected: true, username: "alice", account: alice } });
    const job = makeJob({ dryRun: false, action: "delete" }, { from: "2024-03-01", contentType: "comment" });
    const record: PausedRun = {
      id: "paused-job-1",
      job,
      completedItems: [makeItem({ id: "t1_done", remoteId: "t1_done" })],
      remainingItems: [makeItem({ id: "t1_left", remoteId: "t1_left" })],
      archiveRecords: [],
      logs: [],
      mutatedItems: [],
      summary: { jobId: job.id, matched: 1, archived: 0, edited: 0, deleted: 1, skipped: 0, dryRun: false },
      total: 2,
      activeMs: 500,
      startedAt: "2026-06-19T10:00:00.000Z",
      pausedAt: "2026-06-19T10:01:00.000Z",
    };
    const storage = new MemoryStorage();
    storeEarlierRecord(storage, record);
    stopAfterTest(startRunControl(storage));
    // Offered as it was: the service (no ledger here) cannot take it yet.
    await until(() => store.pausedRun.value !== undefined, "the stored run offered");
    expect(store.selectedAccount.value?.note).toBe("Recovered from the paused cleanup on this computer.");
    server().route("GET", itemsPath, { body: { account: alice, items: [makeItem({ id: "t1_new" })] } });
    stopAfterTest(watchAutomaticHistoryLoad());

    await until(() => store.items.value.length === 1 && !store.loading.value, "the automatic load");
    expect(requestCount(server(), itemsPath)).toBe(1);
    // The run's job comes back with the preview toggle as a fresh page sets it (on).
    expect(store.job.value).toEqual({ ...job, dryRun: true });
    expect(store.pausedRun.value).toEqual(record);
    expect(store.runStatus.value).toMatchObject({
      phase: "paused",
      mode: "apply",
      message: "Paused with 1 items left.",
    });
  });
});

describe("loading and disconnecting", () => {
  it("fails a load whose answer names no account, changing nothing", async () => {
    aliceChosen();
    server().route("GET", itemsPath, { body: { items: [makeItem()] } });
    await expect(loadRedditHistory(alice.id)).rejects.toThrow(
      "Tidora loaded Reddit items but could not identify the Reddit account.",
    );
    expect(store.items.value).toEqual([]);
  });

  it("a load carries the account's counters and replaces only the signed-in accounts' items", async () => {
    aliceChosen({ from: "2024-01-01" });
    store.allAccounts.value = [{ ...alice, archivedCount: 4, deletedCount: 2 }];
    store.items.value = [makeItem({ id: "t1_old" }), makeItem({ id: "t1_other", accountId: "reddit:carol" })];
    server().route("GET", itemsPath, { body: { account: alice, items: [makeItem({ id: "t1_new" })] } });
    const loaded = await loadRedditHistory(alice.id);
    expect(loaded.account).toMatchObject({ id: alice.id, archivedCount: 4, deletedCount: 2 });
    expect(store.items.value.map((item) => item.id)).toEqual(["t1_other", "t1_new"]);
  });

  it("'Load Reddit history' loads the signed-in account, empties the dates and shows Clean Up", async () => {
    aliceChosen({ from: "2024-01-01" });
    store.redditStatus.value = { connected: true, account: alice };
    store.activeView.value = "overview";
    server().route("GET", itemsPath, { body: { account: alice, items: [makeItem()] } });
    await loadItems();
    expect(store.items.value).toHaveLength(1);
    expect(store.job.value.filters.from).toBe("");
    expect(store.activeView.value).toBe("cleanup");
    expect(store.loading.value).toBe(false);
  });

  it("keeps the content type and dates chosen while the history was still loading", async () => {
    aliceChosen({ from: "2024-01-01" });
    server().route("GET", itemsPath, () => {
      updateFilters({ contentType: "comment", from: "2024-02-01" });
      return { body: { account: alice, items: [makeItem()] } };
    });
    await loadRedditHistory(alice.id);
    expect(store.job.value.filters).toMatchObject({ accountId: alice.id, contentType: "comment", from: "2024-02-01" });
  });

  it("two loads of the same account at once read its history once", async () => {
    aliceChosen();
    server().route("GET", itemsPath, { body: { account: alice, items: [makeItem()] } });
    const [first, second] = await Promise.all([
      loadRedditHistory(alice.id),
      loadRedditHistory(alice.id, { keepFilters: true }),
    ]);
    expect(second).toBe(first);
    expect(requestCount(server(), itemsPath)).toBe(1);
    await loadRedditHistory(alice.id);
    expect(requestCount(server(), itemsPath)).toBe(2);
  });

  it("a failed 'Load Reddit history' records the service's text", async () => {
    aliceChosen();
    server().route("GET", itemsPath, { status: 401, body: { error: "Reddit sign-in expired." } });
    await loadItems();
    expect(store.connectionError.value).toBe("Reddit sign-in expired.");
    expect(messages()[0]).toBe("error: Reddit sign-in expired.");
    expect(store.loading.value).toBe(false);
  });

  it("disconnecting drops the live account and its items and resets a job that named it", async () => {
    aliceChosen({ keyword: "phone" });
    server().route("POST", "/api/reddit/disconnect", { body: {} });
    store.items.value = [makeItem(), makeItem({ id: "t1_other", accountId: "reddit:carol" })];
    store.loadedAccountIds.value = [alice.id];
    store.authenticatorOpen.value = true;
    expect(store.plan.value.items).toHaveLength(1);
    routeConnection(server());
    await disconnect();
    expect(store.allAccounts.value).toEqual([]);
    expect(store.items.value.map((item) => item.id)).toEqual(["t1_other"]);
    expect(store.loadedAccountIds.value).toEqual([]);
    expect(store.job.value).toEqual(defaultCleanupJob());
    expect(store.plan.value.items).toEqual([]);
    expect(store.authenticatorOpen.value).toBe(false);
    expect(messages()[0]).toBe("info: Disconnected Reddit.");
  });
});
