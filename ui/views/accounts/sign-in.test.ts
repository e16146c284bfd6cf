// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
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
import { prefersBrowserLogin, startConnection } from "../state/connection.ts";
import { watchSignInWaits } from "./sign-in-waits.ts";

const server = usePageTestServer();
const alice = makeAccount();
const sessionPath = "/api/local-browser/reddit/session-status";
const messages = () => store.logs.value.map((entry) => `${entry.level}: ${entry.message}`);

describe("choosing how to sign in", () => {
  it.each([
    ["a browser is available, even with the window ready", { loginReady: true }, { available: true }, true],
    ["no browser and the window ready", { loginReady: true }, { available: false }, false],
    ["no configuration at all", undefined, undefined, true],
    ["loginReady false decides over configured", { loginReady: false, configured: true }, { available: false }, true],
    ["configured without loginReady", { configured: true }, { available: false }, false],
    ["neither loginReady nor configured", {}, { available: false }, true],
  ])("%s", (_case, config, browser, browserLogin) => {
    expect(prefersBrowserLogin(config, browser)).toBe(browserLogin);
  });

  it("opens the browser login and then waits for the browser sign-in", async () => {
    routeConnection(server(), { browser: { available: true } });
    server().route("POST", "/api/local-browser/reddit/open-login", {
      body: { loginMode: "trusted-browser", browser: "Firefox" },
    });
    store.localBrowserStatus.value = { available: true };
    await startConnection();
    expect(server().requests.find((request) => request.path === "/api/local-browser/reddit/open-login")?.body).toBe(
      '{"accountKey":"default"}',
    );
    expect(store.autoImporting.value).toBe(true);
    expect(store.localBrowserLoading.value).toBe(false);
    expect(messages()[0]).toBe("success: Opened Reddit in Firefox.");
  });

  it("outside the desktop app the sign-in window fails with its reason and nothing keeps waiting", async () => {
    routeConnection(server(), { browser: { available: false } });
    server().route("POST", "/api/auth/reddit/start", {
      body: { provider: "reddit", url: "https://example.invalid/authorize", title: "Reddit", completionPrefixes: [] },
    });
    store.redditConfig.value = { loginReady: true };
    store.localBrowserStatus.value = { available: false };
    await startConnection();
    expect(store.authenticatorOpen.value).toBe(false);
    expect(store.connectionError.value).toBe("Tidora sign-in must be opened from the desktop app.");
    expect(messages()[0]).toBe("error: Tidora sign-in must be opened from the desktop app.");
  });
});

describe("the browser sign-in wait", () => {
  it("keeps waiting through a locked database and stops at any other error", async () => {
    vi.useFakeTimers();
    routeConnection(server());
    const answers: TestReply[] = [
      { status: 500, body: { error: "database is locked" } },
      { status: 500, body: { error: "Reddit refused the session" } },
    ];
    server().route("POST", sessionPath, () => answers.shift() ?? { status: 500, body: { error: "too many" } });
    stopAfterTest(watchSignInWaits());
    store.autoImporting.value = true;
    await until(() => vi.getTimerCount() === 1, "the wait to sleep after the retryable failure");
    expect(store.connectionError.value).toBe("Waiting for Reddit sign-in.");
    expect(store.autoImporting.value).toBe(true);
    await vi.advanceTimersByTimeAsync(3000);
    await until(() => !store.autoImporting.value, "the wait to stop");
    expect(store.connectionError.value).toBe("Reddit refused the session");
    expect(messages()[0]).toBe("warning: Reddit sign-in stopped: Reddit refused the session");
    await vi.advanceTimersByTimeAsync(30_000);
    await quietPeriod();
    expect(requestCount(server(), sessionPath)).toBe(2);
  });

  it("gives up after two minutes without a sign-in", async () => {
    vi.useFakeTimers();
    routeConnection(server());
    server().route("POST", sessionPath, { body: { connected: false } });
    stopAfterTest(watchSignInWaits());
    store.autoImporting.value = true;
    await until(() => vi.getTimerCount() === 1, "the wait to sleep");
    await vi.advanceTimersByTimeAsync(3000);
    await until(() => requestCount(server(), sessionPath) === 2 && vi.getTimerCount() === 1, "the second check");
    vi.setSystemTime(Date.now() + 120_000);
    await vi.advanceTimersByTimeAsync(3000);
    await until(() => !store.autoImporting.value, "the wait to give up");
    expect(store.connectionError.value).toBe("Reddit sign-in timed out. Open Reddit sign-in again.");
    expect(messages()[0]).toBe("warning: Reddit sign-in timed out after two minutes.");
  });

  it("loads the history of a detected sign-in, shows Clean Up, turns preview on and empties the dates", async () => {
    vi.useFakeTimers();
    routeConnection(server(), { status: { connected: true, username: "alice", account: alice } });
    server().route("POST", sessionPath, { body: { connected: true, username: "alice", account: alice } });
    server().route("GET", "/api/reddit/items", {
      body: { account: alice, items: [makeItem(), makeItem({ id: "t3_b", type: "post" })] },
    });
    store.activeView.value = "accounts";
    store.job.value = makeJob({ dryRun: false }, { accountId: "", from: "2024-01-01", to: "2024-12-31" });
    stopAfterTest(watchSignInWaits());
    store.autoImporting.value = true;
    await until(() => store.items.value.length === 2 && !store.loading.value, "the loaded history");
    expect(store.autoImporting.value).toBe(false);
    expect(store.activeView.value).toBe("cleanup");
    expect(store.job.value).toMatchObject({
      dryRun: true,
      filters: { accountId: alice.id, from: "", to: "", contentType: "all" },
    });
    expect(store.loadedAccountIds.value).toEqual([alice.id]);
    expect(messages().slice(0, 2)).toEqual([
      "success: Loaded 2 Reddit items into the preview (1 post / 1 comment).",
      "success: Reddit connected as u/alice. Loading posts now.",
    ]);
  });
});

describe("the sign-in window wait", () => {
  it("gives up after two minutes without an account", async () => {
    vi.useFakeTimers();
    routeConnection(server());
    stopAfterTest(watchSignInWaits());
    store.authenticatorOpen.value = true;
    await until(() => vi.getTimerCount() === 1, "the wait to sleep");
    await vi.advanceTimersByTimeAsync(1200);
    await until(
      () => requestCount(server(), "/api/reddit/status") === 2 && vi.getTimerCount() === 1,
      "the second check",
    );
    vi.setSystemTime(Date.now() + 120_000);
    await vi.advanceTimersByTimeAsync(1200);
    await until(() => !store.authenticatorOpen.value, "the wait to give up");
    expect(store.connectionError.value).toBe(
      "Tidora stopped waiting for Reddit sign-in after two minutes. Open Reddit sign-in again.",
    );
    expect(messages()[0]).toBe("warning: Stopped waiting for the Reddit sign-in window after two minutes.");
  });

  it("stops when its flag goes off, dropping the answer already on its way", async () => {
    vi.useFakeTimers();
    let answer: (reply: TestReply) => void = () => {};
    server().route("GET", "/api/reddit/status", () => new Promise<TestReply>((resolve) => (answer = resolve)));
    stopAfterTest(watchSignInWaits());
    store.authenticatorOpen.value = true;
    await until(() => requestCount(server(), "/api/reddit/status") === 1);
    store.authenticatorOpen.value = false;
    answer({ body: { connected: true, username: "alice", account: alice } });
    await quietPeriod();
    await vi.advanceTimersByTimeAsync(10_000);
    await quietPeriod();
    expect(store.redditStatus.value).toBeUndefined();
    expect(store.logs.value).toEqual([]);
    expect(requestCount(server(), "/api/reddit/status")).toBe(1);
    expect(requestCount(server(), "/api/reddit/items")).toBe(0);
  });
});
