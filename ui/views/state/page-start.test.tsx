// @vitest-environment happy-dom
import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { makeAccount, makeJob } from "../../engine/test-support/fixtures.ts";
import { Frame } from "../frame/Frame.tsx";
import { quietPeriod, requestCount, routeConnection, until, usePageTestServer } from "../test-support/page-test-kit.ts";
import { refreshReddit } from "./refresh-reddit.ts";
import { pageStartTasks } from "../main.tsx";
import { startPage } from "./page-start.ts";
import { store } from "./store.ts";

const server = usePageTestServer();
const statusReads = () => requestCount(server(), "/api/reddit/status");

describe("page start", () => {
  it("opens on Clean Up and refreshes at once and 750, 2000 and 5000 ms later, then no more", async () => {
    vi.useFakeTimers();
    routeConnection(server());
    const stop = startPage(pageStartTasks);
    expect(store.activeView.value).toBe("cleanup");
    await until(() => statusReads() === 1, "the first refresh");
    for (const [advance, expected] of [
      [749, 1],
      [1, 2],
      [1250, 3],
      [3000, 4],
      [60_000, 4],
    ] as const) {
      await vi.advanceTimersByTimeAsync(advance);
      await until(() => statusReads() === expected, `${expected} refreshes`);
    }
    await quietPeriod();
    expect(statusReads()).toBe(4);
    expect(store.loading.value).toBe(false);
    stop();
  });

  it("closing the page cancels the start-up refreshes still due", async () => {
    vi.useFakeTimers();
    routeConnection(server());
    const stop = startPage(pageStartTasks);
    await until(() => statusReads() === 1);
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    await quietPeriod();
    expect(statusReads()).toBe(1);
  });

  it("refreshes at entry to Accounts and every 5 s while it shows, and stops on leaving", async () => {
    vi.useFakeTimers();
    routeConnection(server());
    const stop = startPage(pageStartTasks);
    await vi.advanceTimersByTimeAsync(5000);
    await until(() => statusReads() === 4, "the start-up refreshes");
    store.activeView.value = "accounts";
    await vi.advanceTimersByTimeAsync(12_000);
    await until(() => statusReads() === 7, "three polls");
    store.activeView.value = "cleanup";
    await vi.advanceTimersByTimeAsync(30_000);
    await quietPeriod();
    expect(statusReads()).toBe(7);
    stop();
  });
});

describe("refreshReddit", () => {
  const live = makeAccount({ id: "reddit-live:bob", username: "bob", displayName: "bob" });

  it("puts a newly reported account first, keeps the other signed-in accounts and points an empty job at it", async () => {
    routeConnection(server(), { status: { connected: true, username: "bob", account: live } });
    store.allAccounts.value = [
      makeAccount(),
      makeAccount({ id: "reddit:carol", username: "carol", displayName: "carol" }),
    ];
    store.job.value = makeJob({}, { accountId: "", contentType: "message" });
    await refreshReddit(true);
    expect(store.allAccounts.value.map((account) => account.id)).toEqual([
      "reddit-live:bob",
      "reddit-live:alice",
      "reddit:carol",
    ]);
    expect(store.job.value.filters).toMatchObject({ accountId: "reddit-live:bob", contentType: "all" });
    expect(store.redditStatus.value?.connected).toBe(true);
  });

  it("leaves a job that already names an account unchanged", async () => {
    routeConnection(server(), { status: { connected: true, account: live } });
    const job = makeJob({}, { accountId: "reddit:carol", contentType: "post" });
    store.job.value = job;
    await refreshReddit(true);
    expect(store.job.value).toBe(job);
  });

  it("on a failure keeps the service's text, clears all three answers and never throws", async () => {
    routeConnection(server());
    await refreshReddit(true);
    expect(store.redditConfig.value).toBeDefined();
    server().route("GET", "/api/reddit/status", { status: 500, body: { error: "database is locked" } });
    store.loading.value = false;
    await refreshReddit(false);
    expect(store.connectionError.value).toBe("database is locked");
    expect([store.redditConfig.value, store.redditStatus.value, store.localBrowserStatus.value]).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
    expect(store.loading.value).toBe(false);
  });
});

describe("top bar", () => {
  it("switches the account from the menu, keeping dates, action and toggles; message becomes all", () => {
    const alice = makeAccount();
    const bob = makeAccount({ id: "reddit-live:bob", username: "bob", displayName: "bob", status: "needs-auth" });
    store.allAccounts.value = [alice, bob];
    store.redditStatus.value = { connected: true, username: "alice", account: alice };
    store.job.value = makeJob(
      { action: "delete", dryRun: false, archiveFirst: false },
      { from: "2024-01-01", to: "2024-02-01", contentType: "message" },
    );
    render(<Frame />);
    fireEvent.click(screen.getByRole("button", { name: /u\/alice/ }));
    const entries = screen.getAllByRole("menuitem");
    expect(entries.map((entry) => entry.textContent)).toEqual([
      "u/aliceReddit - connected",
      "u/bobReddit - needs-auth",
      "Manage accounts",
    ]);
    fireEvent.click(entries[1] as HTMLElement);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(store.job.value).toMatchObject({
      action: "delete",
      dryRun: false,
      archiveFirst: false,
      filters: { accountId: "reddit-live:bob", from: "2024-01-01", to: "2024-02-01", contentType: "all" },
    });
    // Bob is not the account signed in, so the top bar does not show him as chosen.
    const switcher = screen.getByRole("button", { name: "No account" });
    fireEvent.click(switcher);
    fireEvent.click(screen.getByRole("menuitem", { name: "Manage accounts" }));
    expect(store.activeView.value).toBe("accounts");
    fireEvent.click(screen.getByRole("button", { name: "Start cleanup" }));
    expect(store.activeView.value).toBe("cleanup");
  });
});
