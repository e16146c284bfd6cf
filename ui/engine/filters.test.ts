import { describe, expect, it } from "vitest";
import type { CleanupFilters, ContentItem } from "./index";
import { countByType, dayEndTime, dayStartTime, filterItems, sortNewestFirst } from "./index";
import { makeFilters, makeItem } from "./test-support/fixtures";

const ids = (items: ContentItem[]) => items.map((item) => item.id);

describe("local day bounds", () => {
  it("reads days in the computer's time zone, not UTC", () => {
    expect(process.env.TZ).not.toBe("UTC");
    expect(new Date(dayStartTime("2024-03-10")).toString()).toContain("Mar 10 2024 00:00:00");
    expect(dayStartTime("2024-03-10")).toBe(new Date(2024, 2, 10).getTime());
    expect(dayEndTime("2024-03-10")).toBe(new Date(2024, 2, 10, 23, 59, 59, 0).getTime());
    expect(dayStartTime("2024-03-10")).not.toBe(Date.parse("2024-03-10T00:00:00Z"));
  });

  it.each(["", "2024-3-10", "2024-02-30", "10/03/2024", "2024-13-01"])("gives NaN for %j", (day) => {
    expect(dayStartTime(day)).toBeNaN();
    expect(dayEndTime(day)).toBeNaN();
  });
});

describe("filterItems", () => {
  // 2024-03-10 in New York runs from 05:00 UTC that day to 03:59:59 UTC the next (DST starts that day).
  const day = [
    makeItem({ id: "before", createdAt: new Date(2024, 2, 9, 23, 59, 59).toISOString() }),
    makeItem({ id: "start", createdAt: new Date(2024, 2, 10, 0, 0, 0).toISOString() }),
    makeItem({ id: "end", createdAt: new Date(2024, 2, 10, 23, 59, 59).toISOString() }),
    makeItem({ id: "late", createdAt: new Date(2024, 2, 10, 23, 59, 59, 500).toISOString() }),
    makeItem({ id: "next", createdAt: new Date(2024, 2, 11, 0, 0, 0).toISOString() }),
    makeItem({ id: "unreadable", createdAt: "yesterday" }),
  ];

  it("keeps a local day inclusive at both ends and never excludes an unreadable time", () => {
    expect(ids(filterItems(day, makeFilters({ from: "2024-03-10", to: "2024-03-10" })))).toEqual([
      "start",
      "end",
      "unreadable",
    ]);
    expect(ids(filterItems(day, makeFilters({ from: "2024-03-11" })))).toEqual(["next", "unreadable"]);
    expect(ids(filterItems(day, makeFilters({ to: "2024-03-09" })))).toEqual(["before", "unreadable"]);
    expect(ids(filterItems(day, makeFilters({ from: "not a day", to: "2024-02-31" })))).toEqual(ids(day));
  });

  const items = [
    makeItem({ id: "post", type: "post", title: "New PHONE", body: "case inside", location: "r/Privacy" }),
    makeItem({ id: "comment", body: "Call my Phone, later", location: "r/android" }),
    makeItem({ id: "gone", deleted: true }),
    makeItem({ id: "other", accountId: "reddit-live:bob" }),
    makeItem({ id: "alias", accountId: "u/Alice", body: "Nothing here", location: "r/privacy" }),
    makeItem({ id: "discord", service: "discord", type: "message", accountId: "alice" }),
  ];

  it.each<[string, Partial<CleanupFilters>, string[]]>([
    ["an empty account id selects nothing", { accountId: "" }, []],
    ["the account's aliases match, deleted items never do", {}, ["post", "comment", "alias"]],
    ["content type", { contentType: "post" }, ["post"]],
    ["message selects no Reddit item", { contentType: "message" }, []],
    ["service", { service: "discord" }, ["discord"]],
    ["a trimmed, case-blind keyword in title or body", { keyword: "  Phone " }, ["post", "comment"]],
    ["a keyword of spaces filters nothing", { keyword: "   " }, ["post", "comment", "alias"]],
    ["the keyword is one needle, comma included", { keyword: "phone, later" }, ["comment"]],
    ["title and body are joined by one space", { keyword: "phone case" }, ["post"]],
    ["a location part anywhere, case-blind", { locationIncludes: " PRIVACY " }, ["post", "alias"]],
  ])("%s", (_name, members, expected) => {
    expect(ids(filterItems(items, makeFilters(members)))).toEqual(expected);
  });

  it("skips the keyword on request and returns the same objects without touching the input", () => {
    const input = items.slice();
    const matched = filterItems(input, makeFilters({ keyword: "nowhere" }), { ignoreKeyword: true });
    expect(ids(matched)).toEqual(["post", "comment", "alias"]);
    expect(matched[0]).toBe(items[0]);
    expect(input).toEqual(items);
  });
});

describe("sortNewestFirst and countByType", () => {
  it("orders newest first, keeps ties in order, puts unreadable times last, and copies the list", () => {
    const input = [
      makeItem({ id: "old", createdAt: "2023-01-01T00:00:00.000Z" }),
      makeItem({ id: "bad", createdAt: "" }),
      makeItem({ id: "tieA", createdAt: "2024-05-01T00:00:00.000Z" }),
      makeItem({ id: "tieB", createdAt: "2024-05-01T00:00:00Z" }),
      makeItem({ id: "new", createdAt: "2025-01-01T00:00:00.000Z" }),
    ];
    const before = input.slice();
    expect(ids(sortNewestFirst(input))).toEqual(["new", "tieA", "tieB", "old", "bad"]);
    expect(input).toEqual(before);
  });

  it("re-reads an item's time when its createdAt changed", () => {
    const item = makeItem({ id: "moving", createdAt: "2020-01-01T00:00:00.000Z" });
    const fixed = makeItem({ id: "fixed", createdAt: "2022-01-01T00:00:00.000Z" });
    expect(ids(sortNewestFirst([item, fixed]))).toEqual(["fixed", "moving"]);
    item.createdAt = "2024-01-01T00:00:00.000Z";
    expect(ids(sortNewestFirst([item, fixed]))).toEqual(["moving", "fixed"]);
  });

  it("counts every type, zero when absent", () => {
    expect(countByType([])).toEqual({ post: 0, comment: 0, message: 0 });
    expect(countByType([makeItem(), makeItem({ type: "post" }), makeItem()])).toEqual({
      post: 1,
      comment: 2,
      message: 0,
    });
  });
});
