// @vitest-environment happy-dom
// What the page says when the sign-in or the local service goes away: in words, with the way out
// right where the person is.
import { act, fireEvent, render, screen, within } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import type { PausedRun } from "../state/run-types.ts";
import { failureText } from "../state/activity.ts";
import { Frame } from "./Frame.tsx";
import { requestCount, routeConnection, until, usePageTestServer } from "../test-support/page-test-kit.ts";
import { refreshReddit } from "../state/refresh-reddit.ts";
import { serviceRetryMs, serviceState } from "../state/service-watch.ts";
import { store } from "../state/store.ts";

const server = usePageTestServer();

function pausedRunOfAlice(): PausedRun {
  const job = makeJob({ action: "delete", dryRun: false });
  const items = [makeItem({ id: "t1_a" }), makeItem({ id: "t1_b", remoteId: "t1_b" })];
  return {
    id: "run-1",
    job,
    completedItems: [items[0]!],
    remainingItems: [items[1]!],
    archiveRecords: [],
    logs: [],
    mutatedItems: [],
    summary: { jobId: job.id, matched: 1, archived: 0, edited: 0, deleted: 1, skipped: 0, dryRun: false },
    total: 2,
    activeMs: 1000,
    startedAt: "2024-03-10T12:00:00.000Z",
    pausedAt: "2024-03-10T12:01:00.000Z",
  };
}

function pauseAlice() {
  const record = pausedRunOfAlice();
  store.job.value = record.job;
  store.pausedRun.value = record;
  store.runStatus.value = {
    phase: "paused",
    mode: "apply",
    message: "Paused with 1 items left.",
    completed: 1,
    total: 2,
  };
}

describe("a lost sign-in", () => {
  it("shows Sign in to Reddit at Resume and in the top bar, and never the signed-out account", async () => {
    routeConnection(server(), { status: { connected: false }, config: { loginReady: true, tokenStorage: "memory" } });
    server().route("POST", "/api/local-browser/reddit/open-login", {
      body: { loginMode: "trusted-browser", browser: "Firefox" },
    });
    pauseAlice();
    const { container } = render(<Frame />);
    await act(() => refreshReddit(true));

    const topBar = container.querySelector(".top-bar") as HTMLElement;
    expect(within(topBar).getByRole("button", { name: "No account" })).toBeTruthy();
    expect(within(topBar).queryByText("u/alice")).toBeNull();
    const run = screen.getByRole("region", { name: "Cleanup run" });
    expect(within(run).getByRole("button", { name: "Resume" })).toHaveProperty("disabled", true);
    fireEvent.click(within(run).getByRole("button", { name: "Sign in to Reddit" }));
    await until(() => requestCount(server(), "/api/local-browser/reddit/open-login") === 1, "the browser sign-in");
    expect(within(topBar).getByRole("button", { name: /Sign in to Reddit|Checking/ })).toBeTruthy();
  });

  it("marks a known account signed out; Accounts says once that tokens live in memory", async () => {
    routeConnection(server(), { status: { connected: false }, config: { loginReady: true, tokenStorage: "memory" } });
    store.allAccounts.value = [makeAccount()];
    store.job.value = makeJob();
    store.activeView.value = "accounts";
    render(<Frame />);
    expect(screen.getByText("checking")).toBeTruthy();
    expect(screen.queryByText("Connected account")).toBeNull();
    await act(() => refreshReddit(true));
    expect(screen.getByText("needs-auth")).toBeTruthy();
    expect(screen.getAllByText(/keeps your Reddit sign-in in memory only/)).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Clean Up" }));
    const blocked = screen
      .getByText("Connect Reddit before loading real content.")
      .closest(".blocked-box") as HTMLElement;
    expect(within(blocked).getByRole("button", { name: "Sign in to Reddit" })).toBeTruthy();
  });
});

/** Makes the service unreachable, as a stopped one is, until `restart()`. */
function serviceStops(): { restart: () => void } {
  const spy = vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
  return { restart: () => spy.mockRestore() };
}

describe("the local service going away", () => {
  it("explains the network layer's words instead of passing them on", () => {
    expect(failureText(new TypeError("Load failed"), "Unable to.")).toBe(
      "Tidora's local service did not answer (Load failed).",
    );
    expect(failureText(new TypeError("Failed to fetch"), "Unable to.")).toBe(
      "Tidora's local service did not answer (Failed to fetch).",
    );
    expect(failureText(new Error("Reddit said no."), "Unable to.")).toBe("Reddit said no.");
  });

  it("says it stopped, then that it was restarted and Resume goes on", async () => {
    routeConnection(server(), { status: { connected: true, username: "alice", account: makeAccount() } });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    pauseAlice();
    render(<Frame />);
    await act(() => refreshReddit(true));
    const stopped = serviceStops();
    act(() => void failureText(new TypeError("Failed to fetch"), ""));
    await until(() => serviceState.value === "down", "the service to be found gone");
    expect(screen.getByText("Tidora's local service stopped. Waiting for it to start again.")).toBeTruthy();
    stopped.restart();
    const refreshes = requestCount(server(), "/api/reddit/status");
    await act(async () => void (await vi.advanceTimersByTimeAsync(serviceRetryMs)));
    await until(() => serviceState.value === "back", "the service to be seen again");
    expect(requestCount(server(), "/api/reddit/status")).toBe(refreshes + 2);
    expect(screen.getByText("Tidora's local service stopped; it was restarted. Resume to go on.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    expect(screen.queryByText(/it was restarted/)).toBeNull();
  });

  it("takes the notice away once a run waiting after the restart goes on by itself or ends, not before", async () => {
    routeConnection(server(), { status: { connected: true, username: "alice", account: makeAccount() } });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    pauseAlice();
    store.runStatus.value = {
      ...store.runStatus.value,
      resumesByItself: true,
      message: "Tidora's local service is not answering.",
    };
    render(<Frame />);
    await act(() => refreshReddit(true));
    const stopped = serviceStops();
    act(() => void failureText(new TypeError("Failed to fetch"), ""));
    await until(() => serviceState.value === "down", "the service to be found gone");
    stopped.restart();
    await act(async () => void (await vi.advanceTimersByTimeAsync(serviceRetryMs)));
    await until(() => serviceState.value === "back", "the service to be seen again");
    const notice = () => screen.queryByText("Tidora's local service stopped; it was restarted.");
    expect(notice()).toBeTruthy();
    // Still waiting (a new sign-in, say): the notice stays.
    act(
      () =>
        void (store.runStatus.value = {
          ...store.runStatus.value,
          message: "Picking up the interrupted run: 1 items left.",
        }),
    );
    expect(notice()).toBeTruthy();
    act(
      () =>
        void (store.runStatus.value = {
          ...store.runStatus.value,
          phase: "running",
          message: "Resumed by itself after Tidora was started again.",
        }),
    );
    expect(notice()).toBeNull();
    expect(serviceState.value).toBe("up");
  });

  it("says nothing when one request fails but the service answers at once", async () => {
    routeConnection(server(), { status: { connected: true, username: "alice", account: makeAccount() } });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(<Frame />);
    await act(() => refreshReddit(true));
    const asked = requestCount(server(), "/api/reddit/status");
    act(() => void failureText(new TypeError("Failed to fetch"), ""));
    await until(() => requestCount(server(), "/api/reddit/status") > asked, "the service to be asked");
    await act(async () => void (await vi.advanceTimersByTimeAsync(serviceRetryMs * 3)));
    expect(serviceState.value).toBe("up");
    expect(screen.queryByText(/local service stopped/)).toBeNull();
  });

  it("stays quiet about a service that is only starting", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    routeConnection(server());
    render(<Frame />);
    act(() => void failureText(new TypeError("Failed to fetch"), ""));
    // A parallel request answers before the watch asks again: still a first start, not a restart.
    await act(() => refreshReddit(true));
    await act(async () => void (await vi.advanceTimersByTimeAsync(serviceRetryMs)));
    await until(() => serviceState.value !== "down", `the service to answer (${serviceState.value})`);
    expect(serviceState.value).toBe("up");
    expect(screen.queryByText(/local service stopped/)).toBeNull();
  });
});
