// @vitest-environment happy-dom
// One reader of the service's word on Reddit's pace, however many watch: a working live run (which
// keeps Reddit's wait known even with no view open) and the two views that show the time left.
import { describe, expect, it, vi } from "vitest";
import { quietPeriod, requestCount, stopAfterTest, until, usePageTestServer } from "../test-support/page-test-kit.ts";
import { currentWindow, rateReadEveryMs, rateWindow, redditWaitUntil, watchRateWindow } from "./rate-window.ts";
import { startRunSignals } from "./run/run-signals.ts";
import { store } from "./store.ts";

const server = usePageTestServer();

describe("the service's word on Reddit's pace", () => {
  it("is read once every few seconds while a live run works, however many watch, and then no more", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const waitUntil = new Date(Date.now() + 90_000).toISOString();
    const resetAt = new Date(Date.now() + 4_000).toISOString();
    server().route("GET", "/api/reddit/status", {
      body: { connected: true, rateLimit: { remaining: 400, used: 600, resetAt, windowSeconds: 6, waitUntil } },
    });
    const reads = () => requestCount(server(), "/api/reddit/status");
    stopAfterTest(startRunSignals());
    const views = [stopAfterTest(watchRateWindow()), stopAfterTest(watchRateWindow())];
    store.runStatus.value = {
      phase: "running",
      mode: "apply",
      message: "Deleting comment...",
      completed: 3,
      total: 10,
    };
    await until(() => reads() === 1, "the first read");
    for (let step = 1; step <= 3; step += 1) {
      await vi.advanceTimersByTimeAsync(rateReadEveryMs);
      await until(() => reads() === 1 + step, `read ${step + 1}`);
    }
    await quietPeriod();
    expect(reads()).toBe(4);
    expect(redditWaitUntil.value).toBe(Date.parse(waitUntil));
    expect(currentWindow(rateWindow.value!.readAt)).toMatchObject({ remaining: 400, used: 600, windowMs: 6000 });

    // The views close; the run alone keeps the reads going until it pauses.
    for (const stop of views) stop();
    await vi.advanceTimersByTimeAsync(rateReadEveryMs);
    await until(() => reads() === 5, "the run's own read");
    store.runStatus.value = { ...store.runStatus.value, phase: "paused", message: "Paused with 7 items left." };
    await vi.advanceTimersByTimeAsync(3 * rateReadEveryMs);
    await quietPeriod();
    expect(reads()).toBe(5);
    expect(redditWaitUntil.value).toBeUndefined();
  });
});
