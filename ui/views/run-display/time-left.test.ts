import { describe, expect, it } from "vitest";
import { durationText, timeLeftMs, timeLeftText } from "./time-left.ts";

describe("the time a run has left", () => {
  it.each([
    // remaining, measured pace, action, text
    [9600, 1, "delete" as const, "about 2 h 40 min left"],
    // The budget allows 0.83 replace + delete items a second, whatever the measured pace says.
    [500, 5, "editDelete" as const, "about 10 min left"],
    [20, 2, "delete" as const, "less than a minute left"],
    [3600, 1, "edit" as const, "about 1 h left"],
  ])("%i items at %f a second (%s): %s", (remaining, pace, action, text) => {
    expect(timeLeftText(timeLeftMs(remaining, pace, action) ?? -1)).toBe(text);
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
