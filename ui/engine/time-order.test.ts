import { describe, expect, it } from "vitest";
import { parseTime } from "./dates";
import type { ContentItem } from "./index";
import { sortNewestFirst } from "./index";
import { makeItem } from "./test-support/fixtures";
import { newestFirstOrder } from "./time-order";

// The plain rule: latest first, equal times in their order, unreadable times last in their order.
function referenceOrder(times: number[]): number[] {
  return times
    .map((time, index) => ({ time: Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time, index }))
    .sort((a, b) => (b.time > a.time ? 1 : b.time < a.time ? -1 : a.index - b.index))
    .map((entry) => entry.index);
}

function seeded(seed: number) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

describe("newestFirstOrder", () => {
  it.each<[string, (random: () => number) => number]>([
    ["times within a minute, many equal", (random) => 1_700_000_000_000 + Math.floor(random() * 20) * 1000],
    ["times over ten years", (random) => 1_400_000_000_000 + Math.floor(random() * 3.2e11)],
    ["times over millennia", (random) => -50_000_000_000_000 + Math.floor(random() * 1e14)],
    ["times over tens of millennia", (random) => -500_000_000_000_000 + Math.floor(random() * 1e15)],
    ["some unreadable", (random) => (random() < 0.2 ? Number.NaN : 1_700_000_000_000 + Math.floor(random() * 1e6))],
    ["fractions of a millisecond", (random) => 1_700_000_000_000 + random()],
    ["the widest span", (random) => (random() < 0.5 ? -8.64e15 : 8.64e15 - Math.floor(random() * 10))],
  ])("orders %s as the plain rule does", (_name, make) => {
    for (const count of [0, 1, 5, 64, 65, 3000]) {
      const random = seeded(count + 7);
      const times = Array.from({ length: count }, () => make(random));
      expect(Array.from(newestFirstOrder(Float64Array.from(times)))).toEqual(referenceOrder(times));
    }
  });

  it("leaves a list that is already newest first as it is", () => {
    const times = [5, 5, 3, Number.NaN, Number.NaN];
    expect(Array.from(newestFirstOrder(Float64Array.from(times)))).toEqual([0, 1, 2, 3, 4]);
  });

  it("sorts a large list of items", () => {
    const random = seeded(3);
    const items: ContentItem[] = Array.from({ length: 500 }, (_, index) =>
      makeItem({
        id: `i${index}`,
        createdAt: new Date(1_600_000_000_000 + Math.floor(random() * 1e4) * 60000).toISOString(),
      }),
    );
    const sorted = sortNewestFirst(items);
    const expected = referenceOrder(items.map((item) => Date.parse(item.createdAt))).map((index) => items[index]);
    expect(sorted).toEqual(expected);
  });
});

describe("parseTime", () => {
  it.each([
    "2024-03-10T12:34:56.789Z",
    "2024-02-29T00:00:00.000Z",
    "2023-02-29T00:00:00.000Z",
    "2024-13-01T00:00:00.000Z",
    "2024-04-31T00:00:00.000Z",
    "2024-01-01T24:00:00.000Z",
    "2024-01-01T23:60:00.000Z",
    "2024-01-01T23:59:60.000Z",
    "0000-01-01T00:00:00.000Z",
    "1969-12-31T23:59:59.999Z",
    "1900-02-28T23:59:59.999Z",
    "2000-02-29T23:59:59.999Z",
    "2024-01-01T00:00:00.000z",
    "2024-01-01T00:00:00Z",
    "2024-01-01T00:00:00.000+02:00",
    "2024-01-0aT00:00:00.000Z",
    "2024-03-10",
    "yesterday",
    "",
  ])("reads %j as Date.parse does", (text) => {
    expect(parseTime(text)).toBe(Date.parse(text));
  });
});
