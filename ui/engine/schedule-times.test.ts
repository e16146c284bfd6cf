import { describe, expect, it } from "vitest";
import type { ScheduleTiming } from "./index";
import { dueState, lastDueAtOrBefore, nextDueAfter, timingProblems } from "./index";

const at = (iso: string) => Date.parse(iso);
const iso = (instant: number | undefined) => (instant === undefined ? undefined : new Date(instant).toISOString());

const weekly = (weekday: number, time: string, timeZone: string, startsOn = "2024-01-01"): ScheduleTiming => ({
  repeat: { every: "week", weekday },
  time,
  timeZone,
  startsOn,
});
const everyDays = (days: number, time: string, timeZone: string, startsOn: string): ScheduleTiming => ({
  repeat: { every: "days", days },
  time,
  timeZone,
  startsOn,
});

describe("next due time", () => {
  it.each([
    // Weekly on Monday (1) at 07:00 in Berlin; 2024-03-04 is a Monday.
    [
      "the same day, before the time",
      weekly(1, "07:00", "Europe/Berlin"),
      "2024-03-04T05:59:00Z",
      "2024-03-04T06:00:00.000Z",
    ],
    [
      "exactly at the time: the next week",
      weekly(1, "07:00", "Europe/Berlin"),
      "2024-03-04T06:00:00Z",
      "2024-03-11T06:00:00.000Z",
    ],
    ["mid-week", weekly(1, "07:00", "Europe/Berlin"), "2024-03-06T12:00:00Z", "2024-03-11T06:00:00.000Z"],
    ["across a year's end", weekly(1, "07:00", "Europe/Berlin"), "2024-12-31T12:00:00Z", "2025-01-06T06:00:00.000Z"],
    // Berlin moves to summer time on 2024-03-31: the Monday after is at UTC+2.
    ["after spring forward", weekly(1, "07:00", "Europe/Berlin"), "2024-03-26T12:00:00Z", "2024-04-01T05:00:00.000Z"],
    ["after fall back", weekly(1, "07:00", "Europe/Berlin"), "2024-10-22T12:00:00Z", "2024-10-28T06:00:00.000Z"],
    // A Sunday at 23:30 in Auckland lies on Sunday morning in UTC, a day "behind".
    ["a zone ahead of UTC", weekly(0, "23:30", "Pacific/Auckland"), "2024-03-01T00:00:00Z", "2024-03-03T10:30:00.000Z"],
    // Every 3 days from 2024-03-01 at 20:00 in New York: 03-01, 03-04, 03-07, ...
    [
      "every 3 days, first day",
      everyDays(3, "20:00", "America/New_York", "2024-03-01"),
      "2024-02-20T00:00:00Z",
      "2024-03-02T01:00:00.000Z",
    ],
    [
      "every 3 days, skipping two",
      everyDays(3, "20:00", "America/New_York", "2024-03-01"),
      "2024-03-02T02:00:00Z",
      "2024-03-05T01:00:00.000Z",
    ],
    // New York springs forward on 2024-03-10: 03-10 at 20:00 is EDT (UTC-4).
    [
      "every 3 days across spring forward",
      everyDays(3, "20:00", "America/New_York", "2024-03-01"),
      "2024-03-08T02:00:00Z",
      "2024-03-11T00:00:00.000Z",
    ],
    [
      "every day across a month's end",
      everyDays(1, "06:15", "UTC", "2024-01-01"),
      "2024-02-29T06:15:00Z",
      "2024-03-01T06:15:00.000Z",
    ],
  ])("%s", (_name, timing, after, expected) => {
    expect(iso(nextDueAfter(timing, at(after)))).toBe(expected);
  });

  it("moves a time the clock skips on by the gap, and takes the first of a time shown twice", () => {
    // Sundays at 02:30 in New York: 2024-03-10 has no 02:30 (clocks go 02:00 -> 03:00), and
    // 2024-11-03 shows 01:30 twice.
    expect(iso(nextDueAfter(weekly(0, "02:30", "America/New_York"), at("2024-03-09T12:00:00Z")))).toBe(
      "2024-03-10T07:30:00.000Z", // 03:30 EDT
    );
    expect(iso(nextDueAfter(weekly(0, "01:30", "America/New_York"), at("2024-11-02T12:00:00Z")))).toBe(
      "2024-11-03T05:30:00.000Z", // 01:30 EDT, the first showing
    );
    // The one after the doubled 01:30 is a week later, not the second showing an hour on.
    expect(iso(nextDueAfter(weekly(0, "01:30", "America/New_York"), at("2024-11-03T05:30:00Z")))).toBe(
      "2024-11-10T06:30:00.000Z",
    );
  });

  it("is never due before the schedule's first day", () => {
    const timing = weekly(1, "07:00", "UTC", "2024-03-06");
    expect(iso(nextDueAfter(timing, at("2024-03-01T00:00:00Z")))).toBe("2024-03-11T07:00:00.000Z");
    expect(lastDueAtOrBefore(timing, at("2024-03-08T00:00:00Z"))).toBeUndefined();
  });
});

describe("what a schedule owes", () => {
  // Weekly on Monday 09:00 in Berlin, set up on Sunday 2024-03-03.
  const timing = weekly(1, "09:00", "Europe/Berlin", "2024-03-03");
  const setUp = at("2024-03-03T10:00:00Z");

  it("owes nothing before the first due time, and the run at it", () => {
    expect(dueState(timing, setUp, at("2024-03-04T07:59:00Z"))).toEqual({
      missed: 0,
      next: at("2024-03-04T08:00:00Z"),
    });
    expect(dueState(timing, setUp, at("2024-03-04T08:00:00Z"))).toEqual({
      due: at("2024-03-04T08:00:00Z"),
      missed: 1,
      next: at("2024-03-11T08:00:00Z"),
    });
  });

  it("owes nothing more once the due time is handled", () => {
    const handled = at("2024-03-04T08:00:00Z");
    expect(dueState(timing, handled, at("2024-03-04T08:30:00Z")).due).toBeUndefined();
    expect(dueState(timing, handled, at("2024-03-10T23:00:00Z")).due).toBeUndefined();
  });

  it("owes one catch-up run, the latest due time, after a machine that was off for weeks", () => {
    const handled = at("2024-03-04T08:00:00Z");
    // Off until Wednesday 2024-03-27: the dues of 03-11, 03-18 and 03-25 passed.
    const owed = dueState(timing, handled, at("2024-03-27T12:00:00Z"));
    expect(owed).toEqual({ due: at("2024-03-25T08:00:00Z"), missed: 3, next: at("2024-04-01T07:00:00Z") });
    // Once that one is handled nothing else is owed until the next (now in summer time).
    expect(dueState(timing, owed.due!, at("2024-03-27T12:05:00Z")).due).toBeUndefined();
  });

  it("does not owe the time the schedule was set up after", () => {
    // Set up on a Monday after its time: the first run is the next Monday.
    const lateSetUp = at("2024-03-04T12:00:00Z");
    expect(dueState(timing, lateSetUp, at("2024-03-04T12:01:00Z")).due).toBeUndefined();
  });
});

describe("timing problems", () => {
  it.each([
    [{ repeat: { every: "days", days: 0 } }, "Choose a number of days from 1 to 365."],
    [{ repeat: { every: "days", days: 1.5 } }, "Choose a number of days from 1 to 365."],
    [{ repeat: { every: "week", weekday: 7 } }, "Choose a day of the week."],
    [{ time: "24:00" }, "Give the time as hours and minutes, such as 07:30."],
    [{ time: "7:30" }, "Give the time as hours and minutes, such as 07:30."],
    [{ timeZone: "Mars/Olympus" }, "The time zone \u201cMars/Olympus\u201d is not known."],
    [{ startsOn: "2024-02-30" }, "The schedule's first day is not a calendar day."],
  ] as [Partial<ScheduleTiming>, string][])("%j", (change, problem) => {
    const timing = { ...weekly(1, "07:00", "UTC"), ...change };
    expect(timingProblems(timing)).toEqual([problem]);
    expect(() => nextDueAfter(timing, 0)).toThrow(problem);
  });

  it("finds none in a usable timing", () => {
    expect(timingProblems(everyDays(7, "23:59", "Asia/Kolkata", "2024-02-29"))).toEqual([]);
  });
});
