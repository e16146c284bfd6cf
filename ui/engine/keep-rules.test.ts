// Keep rules in plans: each rule alone and together, their counts, the relative age in local days,
// kept ids and the plan key. Vitest runs in America/New_York (see vitest.config.ts).
import { describe, expect, it } from "vitest";
import type { ContentItem, KeepRules } from "./index";
import {
  buildCleanupPlan,
  keptSummary,
  makePlanKey,
  parseAgeDays,
  parseMinScore,
  parseSubredditList,
  withKeptItem,
} from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

// "Today" is 2024-03-20 in New York, 09:00 local (13:00 UTC).
const now = Date.parse("2024-03-20T13:00:00.000Z");

const items: ContentItem[] = [
  makeItem({ id: "a", location: "r/privacy", score: 50, createdAt: "2024-03-19T12:00:00.000Z" }),
  makeItem({ id: "b", location: "Privacy", score: 2, createdAt: "2024-03-01T12:00:00.000Z" }),
  makeItem({ id: "c", location: "r/AskReddit", score: 12, createdAt: "2024-02-01T12:00:00.000Z" }),
  makeItem({ id: "d", location: "r/askreddit", createdAt: "2024-01-01T12:00:00.000Z" }),
  makeItem({ id: "e", location: "r/pics", score: -3, createdAt: "2023-06-01T12:00:00.000Z" }),
];

describe("keep rules in a plan", () => {
  it.each<[string, KeepRules, string[], string]>([
    ["nothing", {}, ["a", "b", "c", "d", "e"], ""],
    ["by hand", { itemIds: ["b", "e", "not-loaded"] }, ["a", "c", "d"], "kept: 2 by hand"],
    [
      "only listed subreddits, any case, with or without r/",
      { includeSubreddits: ["PRIVACY", "/r/pics"] },
      ["a", "b", "e"],
      "kept: 2 by subreddit",
    ],
    ["excluded subreddits", { excludeSubreddits: ["r/ASKREDDIT"] }, ["a", "b", "e"], "kept: 2 by subreddit"],
    ["a score at or above N, items without a score run", { minScore: 12 }, ["b", "d", "e"], "kept: 2 by score"],
    ["a negative score threshold", { minScore: -3 }, ["d"], "kept: 4 by score"],
    ["older than 30 days", { olderThanDays: 30 }, ["c", "d", "e"], "kept: 2 by age"],
    [
      "every rule, each item counted under its first reason",
      { itemIds: ["a"], excludeSubreddits: ["askreddit"], minScore: 0, olderThanDays: 10 },
      ["e"],
      "kept: 1 by score, 2 by subreddit, 1 by hand",
    ],
    [
      "include and exclude together: exclusion wins",
      { includeSubreddits: ["privacy", "askreddit"], excludeSubreddits: ["privacy"] },
      ["c", "d"],
      "kept: 3 by subreddit",
    ],
  ])("%s", (_name, keep, expected, summary) => {
    const plan = buildCleanupPlan(makeJob({ action: "delete", keep }), items, now);
    expect(plan.items.map((item) => item.id)).toEqual(expected);
    expect(keptSummary(plan.kept)).toBe(summary);
    expect(plan.estimatedApiCalls).toBe(2 * expected.length);
  });

  it("keeps rules on top of the filters: a kept item outside the filters is not counted", () => {
    const plan = buildCleanupPlan(
      makeJob({ action: "delete", keep: { itemIds: ["a", "c"] } }, { locationIncludes: "privacy" }),
      items,
      now,
    );
    expect(plan.items.map((item) => item.id)).toEqual(["b"]);
    expect(plan.kept?.hand).toBe(1);
    expect(plan.heldBack).toEqual([{ item: items[0], reason: "hand" }]);
  });

  it("reads older-than in local calendar days, across midnight and a clock change", () => {
    // New York moved its clocks on 2024-03-10. "Older than 10 days" on 2024-03-20 cleans items
    // written before 2024-03-10 00:00 local time (05:00 UTC), whatever the hour of "now".
    const edge = [
      makeItem({ id: "before", createdAt: "2024-03-10T04:59:59.000Z" }), // 23:59:59 on the 9th, local
      makeItem({ id: "after", createdAt: "2024-03-10T05:00:00.000Z" }), // 00:00 on the 10th, local
    ];
    const job = makeJob({ action: "delete", keep: { olderThanDays: 10 } });
    for (const moment of ["2024-03-20T04:30:00.000Z", "2024-03-21T03:59:00.000Z"]) {
      // 00:30 and 23:59 on the 20th in New York; the second is already the 21st in UTC.
      expect(buildCleanupPlan(job, edge, Date.parse(moment)).items.map((item) => item.id)).toEqual(["before"]);
    }
    // From the local 21st the day after becomes old enough as well.
    expect(buildCleanupPlan(job, edge, Date.parse("2024-03-21T04:00:00.000Z")).items.map((item) => item.id)).toEqual([
      "after",
      "before",
    ]);
  });

  it("applies to the items a replace-then-delete job would only finish deleting", () => {
    const replaced = makeItem({ id: "r", body: "Removed by Tidora.", location: "r/pics" });
    const job = makeJob({ action: "editDelete", keep: { excludeSubreddits: ["pics"] } }, { keyword: "phone" });
    expect(buildCleanupPlan(job, [replaced, items[0] as ContentItem], now).items.map((item) => item.id)).toEqual(["a"]);
  });

  it("holds back, in a replace-only job, items whose text already reads a replacement", () => {
    const list = [
      makeItem({ id: "x", body: "  removed BY tidora. " }),
      makeItem({ id: "y", body: "Removed by Tidora. \u00b7 k3f9" }),
      makeItem({ id: "z", body: "still here" }),
    ];
    const edit = buildCleanupPlan(makeJob({ action: "edit" }), list, now);
    expect(edit.items.map((item) => item.id)).toEqual(["z"]);
    expect((edit.heldBack ?? []).map((held) => `${held.item.id}:${held.reason}`)).toEqual(["x:replaced", "y:replaced"]);
    expect(keptSummary(edit.kept)).toBe("kept: 2 already replaced");
    expect(edit.estimatedApiCalls).toBe(2);
    // Deleting them is still wanted.
    expect(buildCleanupPlan(makeJob({ action: "delete" }), list, now).items).toHaveLength(3);
  });
});

describe("kept items and the plan key", () => {
  const job = makeJob({ action: "delete" });
  const keyOf = (keep?: KeepRules) => {
    const keptJob = keep === undefined ? job : { ...job, keep };
    return makePlanKey(keptJob, buildCleanupPlan(keptJob, items, now).items);
  };

  it("changes when the kept set changes and comes back when it is released", () => {
    const none = keyOf();
    const keepB = withKeptItem(undefined, "b", true);
    const keepBD = withKeptItem(keepB, "d", true);
    expect(keepBD.itemIds).toEqual(["b", "d"]);
    expect(new Set([none, keyOf(keepB), keyOf(keepBD)]).size).toBe(3);
    // Releasing both gives the key of a job without rules, as stored runs have it.
    const released = withKeptItem(withKeptItem(keepBD, "b", false), "d", false);
    expect(released.itemIds).toEqual([]);
    expect(keyOf(released)).toBe(none);
    expect(none).not.toContain("keep");
  });

  it("changes with a kept id even when that item is not in the plan", () => {
    expect(keyOf({ itemIds: ["not-loaded"] })).not.toBe(keyOf());
  });
});

describe("typed keep rules", () => {
  it.each([
    ["", {}],
    [" 25 ", { value: 25 }],
    ["-4", { value: -4 }],
    ["ten", { error: "Enter the score as a whole number, such as 10." }],
    ["2.5", { error: "Enter the score as a whole number, such as 10." }],
  ])("score %j", (text, expected) => {
    expect(parseMinScore(text)).toEqual(expected);
  });

  it.each([
    ["", {}],
    ["30", { value: 30 }],
    ["36500", { value: 36500 }],
    ["0", { error: "The age must be at least 1 day." }],
    ["36501", { error: "The age can be at most 100 years (36500 days)." }],
    ["a month", { error: "Enter the age as a whole number of days, such as 30." }],
  ])("age %j", (text, expected) => {
    expect(parseAgeDays(text)).toEqual(expected);
  });

  it("reads a subreddit list once per name, whatever the separators and prefixes", () => {
    expect(parseSubredditList(" r/Privacy, privacy\npics  r/PICS,,AskReddit ")).toEqual([
      "r/Privacy",
      "pics",
      "AskReddit",
    ]);
  });
});
