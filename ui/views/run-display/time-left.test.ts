import { describe, expect, it } from "vitest";
import { durationText, timeLeftMs, timeLeftText } from "./time-left.ts";

describe("the time a run has left", () => {
  // Before the service has heard Reddit's window, the measured pace alone.
  it.each([
    // remaining, measured pace, action, text
    [9600, 1, "delete" as const, "about 2 h 40 min left"],
    // No budget is assumed: a sandbox's window may allow far more than Reddit's 1000 per 600 s.
    [500, 5, "editDelete" as const, "about 2 min left"],
    [20, 2, "delete" as const, "less than a minute left"],
    [3600, 1, "edit" as const, "about 1 h left"],
  ])("%i items at %f a second (%s): %s", (remaining, pace, action, text) => {
    expect(timeLeftText(timeLeftMs(remaining, pace, action) ?? -1)).toBe(text);
  });

  // With Reddit's window known: what it has left goes by its reset, then 1000 requests per 600 s.
  it.each([
    // 2,000 requests: 500 by the reset in 2 min, then 1.5 windows of 10 min.
    [1000, 100, { remaining: 500, used: 500, resetInMs: 120_000 }, "about 17 min left"],
    // 600 requests in a window with 900 left, spread over its 3 minutes.
    [300, 100, { remaining: 900, used: 100, resetInMs: 180_000 }, "about 2 min left"],
    // Answers slower than the budget: the measured pace decides.
    [300, 0.1, { remaining: 900, used: 100, resetInMs: 180_000 }, "about 50 min left"],
    // The budget allows 0.83 replace + delete items a second in Reddit's windows, whatever the pace...
    [1000, 5, { remaining: 0, used: 1000, resetInMs: 0, windowMs: 600_000 }, "about 20 min left"],
    // ...and a hundred times that in a sandbox's 6 s windows, as the service heard their length.
    [1000, 5, { remaining: 0, used: 1000, resetInMs: 0, windowMs: 6_000 }, "about 3 min left"],
  ])("%i replace + delete items at %f a second in a window of %j: %s", (remaining, pace, window, text) => {
    expect(timeLeftText(timeLeftMs(remaining, pace, "editDelete", window) ?? -1)).toBe(text);
  });

  it("is unknown before a pace is measured, and nothing when no item is left", () => {
    expect(timeLeftMs(10, 0, "delete")).toBeUndefined();
    expect(timeLeftMs(10, undefined, "delete")).toBeUndefined();
    expect(timeLeftMs(0, undefined, "delete")).toBe(0);
  });

  it.each([
    [300, "under 1 s"],
    [12_000, "12 s"],
    [180_000, "3 min"],
    [3_900_000, "1 h 5 min"],
  ])("a run of %i ms took %s", (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });
});
