import { describe, expect, it } from "vitest";
import { RefusalStreak, overLimitReason, scheduledRunLimit } from "./index";

describe("a scheduled run's limit", () => {
  it.each([
    [undefined, undefined, 500],
    [0, undefined, 500],
    [250, undefined, 500],
    [251, undefined, 502],
    [4000, undefined, 8000],
    [4000, 20, 20],
    [10, 0, 500], // no usable limit of the person's: the default
  ])("last run %s, person's limit %s: %s", (last, mine, expected) => {
    expect(scheduledRunLimit(last, mine)).toBe(expected);
  });

  it("lets a run at the limit go and stops one past it, naming both counts", () => {
    expect(overLimitReason(500, 500)).toBeUndefined();
    expect(overLimitReason(1200, 500)).toBe(
      "This scheduled run would change 1,200 items, more than its limit of 500. Look at the list, then resume to go on or stop it.",
    );
  });
});

describe("Reddit refusing items in a row", () => {
  it("stops past three refusals in a row, and a taken item starts the count again", () => {
    const streak = new RefusalStreak();
    for (let i = 0; i < 3; i += 1) streak.note(true, "Reddit refused.");
    expect(streak.reason()).toBeUndefined();
    streak.note(false);
    for (let i = 0; i < 3; i += 1) streak.note(true, "Reddit refused.");
    expect(streak.reason()).toBeUndefined();
    streak.note(true, "This comment is archived and cannot be changed.");
    expect(streak.reason()).toBe(
      "Reddit refused 4 items in a row (the last: This comment is archived and cannot be changed). Look at the run, then resume to go on or stop it.",
    );
  });
});
