import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { idleRunStatus } from "../run-types.ts";
import type { QueueItem, RunStatus } from "../run-types.ts";
import { PROGRESS_SHOWN_MS, ProgressPace } from "./progress-pace.ts";
import type { RunHost } from "./run-host.ts";

// The page's status and list, and how many times they were drawn (one batch, one draw).
function fakeHost() {
  const page = { status: idleRunStatus(), queue: [] as QueueItem[], draws: 0 };
  const host = {
    runStatus: () => page.status,
    setRunStatus: (status: RunStatus) => (page.status = status),
    queueItems: () => page.queue,
    setQueueItems: (queue: QueueItem[]) => (page.queue = queue),
    batch: (changes: () => void) => {
      changes();
      page.draws += 1;
    },
  } as unknown as RunHost;
  return { page, host };
}

const progress = (completed: number): RunStatus => ({ ...idleRunStatus(), phase: "running", completed, total: 100 });

describe("ProgressPace", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows the first event at once and only the newest of a burst at the end of the spell", () => {
    const { page, host } = fakeHost();
    const pace = new ProgressPace(host, () => true);
    for (let completed = 1; completed <= 30; completed += 1) pace.show(progress(completed), page.queue);
    expect(page.status.completed).toBe(1);
    expect(pace.current().status.completed).toBe(30);
    vi.advanceTimersByTime(PROGRESS_SHOWN_MS);
    expect([page.status.completed, page.draws]).toEqual([30, 2]);
  });

  it("gives way to a status written meanwhile by someone else, and shows nothing once retired", () => {
    const { page, host } = fakeHost();
    let live = true;
    const pace = new ProgressPace(host, () => live);
    pace.show(progress(1), page.queue);
    pace.show(progress(2), page.queue);
    const paused = { ...progress(1), phase: "paused" as const, message: "Paused with 99 items left." };
    page.status = paused;
    pace.flush();
    expect(page.status).toBe(paused);

    vi.advanceTimersByTime(PROGRESS_SHOWN_MS);
    pace.show(progress(3), page.queue);
    pace.show(progress(4), page.queue);
    live = false;
    vi.advanceTimersByTime(PROGRESS_SHOWN_MS);
    expect(page.status.completed).toBe(3);
  });

  it("shows a preview's every event at once, in place of anything waiting", () => {
    const { page, host } = fakeHost();
    const pace = new ProgressPace(host, () => true);
    pace.show(progress(1), page.queue);
    pace.show(progress(2), page.queue);
    pace.show(progress(3), page.queue, false);
    vi.advanceTimersByTime(PROGRESS_SHOWN_MS);
    expect([page.status.completed, page.draws]).toEqual([3, 2]);
  });

  it("shows what waits at once when flushed before the part's end", () => {
    const { page, host } = fakeHost();
    const pace = new ProgressPace(host, () => true);
    pace.show(progress(1), page.queue);
    pace.show(progress(2), page.queue);
    pace.flush();
    expect(page.status.completed).toBe(2);
  });
});
