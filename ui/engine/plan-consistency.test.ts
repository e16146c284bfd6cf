// The plan's fast path (remembered per loaded list) checked against the rules written plainly:
// filter, filter again without the keyword, join keeping one item per id, sort newest first.
import { describe, expect, it } from "vitest";
import type { CleanupJob, ContentItem } from "./index";
import { buildCleanupPlan, countByType, filterItems, isPlaceholderText, sortNewestFirst } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

function referencePlanIds(job: CleanupJob, items: ContentItem[]): string[] {
  const matched = filterItems(items, job.filters);
  const resumable =
    job.action === "editDelete"
      ? filterItems(items, job.filters, { ignoreKeyword: true }).filter((item) =>
          isPlaceholderText(item.body, job.replacementText),
        )
      : [];
  const positions = new Map<string, number>();
  const joined: ContentItem[] = [];
  for (const item of [...matched, ...resumable]) {
    const position = positions.get(item.id);
    if (position === undefined) {
      positions.set(item.id, joined.length);
      joined.push(item);
    } else joined[position] = item;
  }
  return sortNewestFirst(joined)
    .filter((item) => !keptPlainly(job, item))
    .map((item) => `${item.id}:${item.body}`);
}

// The keep rules written out plainly, with the age rule's cutoff fixed at `now` below.
function keptPlainly(job: CleanupJob, item: ContentItem): boolean {
  const keep = job.keep ?? {};
  const name = item.location.replace(/^r\//i, "").toLowerCase();
  const lower = (names: string[] | undefined) => (names ?? []).map((entry) => entry.replace(/^r\//i, "").toLowerCase());
  if ((keep.itemIds ?? []).includes(item.id)) return true;
  if ((keep.includeSubreddits ?? []).length > 0 && !lower(keep.includeSubreddits).includes(name)) return true;
  if (lower(keep.excludeSubreddits).includes(name)) return true;
  if (keep.minScore !== undefined && item.score !== undefined && item.score >= keep.minScore) return true;
  if (
    keep.olderThanDays !== undefined &&
    !(Date.parse(item.createdAt) < new Date(2024, 0, 2 - keep.olderThanDays).getTime())
  )
    return true;
  return job.action === "edit" && isPlaceholderText(item.body, job.replacementText);
}

// 2024-01-02 10:00 local time: the age rule's "today".
const now = new Date(2024, 0, 2, 10, 0, 0).getTime();

function randomItems(count: number, seed: number): ContentItem[] {
  let state = seed;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const pick = <T>(values: T[]): T => values[Math.floor(random() * values.length)] as T;
  // Few distinct times, so that equal times between matched and placeholder items are common.
  const times = [
    "2024-01-01T00:00:00.000Z",
    "2024-01-02T10:00:00.000Z",
    "2023-12-31T23:30:00Z",
    "bad",
    "2024-03-10T05:00:00.000Z",
  ];
  return Array.from({ length: count }, (_, index) =>
    makeItem({
      id: `i${index}`,
      remoteId: `t1_${index}`,
      accountId: pick(["reddit-live:alice", "u/alice", "reddit-live:bob"]),
      type: pick(["post", "comment"]),
      body: pick(["my phone", "Removed by Tidora.", "gone", "other text", "  removed BY tidora. "]),
      location: pick(["r/privacy", "r/phones", "AskReddit"]),
      ...(random() < 0.8 ? { score: Math.floor(random() * 20) - 5 } : {}),
      createdAt: pick(times),
      ...(random() < 0.1 ? { deleted: true } : {}),
    }),
  );
}

const jobs: [string, CleanupJob][] = [
  ["editDelete with a keyword", makeJob({ action: "editDelete" }, { keyword: "phone" })],
  [
    "editDelete with its own placeholder",
    makeJob({ action: "editDelete", replacementText: "Gone" }, { keyword: "phone" }),
  ],
  [
    "editDelete in a place and from a day",
    makeJob({ action: "editDelete" }, { locationIncludes: "PRIV", from: "2024-01-01" }),
  ],
  ["edit with a keyword", makeJob({ action: "edit" }, { keyword: "phone" })],
  ["delete of posts", makeJob({ action: "delete" }, { contentType: "post", to: "2024-01-01" })],
  ["edit of everything, replaced items held back", makeJob({ action: "edit" })],
  [
    "editDelete with every keep rule",
    makeJob({
      action: "editDelete",
      keep: {
        includeSubreddits: ["PRIVACY", "r/phones"],
        excludeSubreddits: ["r/Phones"],
        minScore: 10,
        olderThanDays: 1,
        itemIds: ["i3", "i8"],
      },
    }),
  ],
  [
    "delete keeping by score and hand",
    makeJob({ action: "delete", keep: { minScore: 0, itemIds: ["i1", "i2", "i5"] } }),
  ],
  [
    "archive of old items outside r/askreddit",
    makeJob({ action: "archive", keep: { excludeSubreddits: ["askreddit"], olderThanDays: 2 } }),
  ],
];

describe("plans agree with the plain rules", () => {
  it.each(jobs)("%s", (_name, job) => {
    for (const seed of [1, 2, 3]) {
      const items = randomItems(300, seed);
      const plan = buildCleanupPlan(job, items, now);
      expect(plan.items.map((item) => `${item.id}:${item.body}`)).toEqual(referencePlanIds(job, items));
      expect(plan.typeCounts).toEqual(countByType(plan.items));
      // The same list again is served from what was remembered, and must not differ.
      expect(buildCleanupPlan(job, items, now).items).toEqual(plan.items);
    }
  });

  it("agrees while a keyword is typed, deleted and typed again over the same list", () => {
    const items = randomItems(300, 5);
    const frozen = Object.freeze(randomItems(300, 6).map((item) => Object.freeze(item)));
    const typed = ["p", "ph", "pho", "phone", "phon", "h", "ho", "phone", "", "other", "my phone", "o", "ot"];
    for (const list of [items, frozen]) {
      for (const keyword of typed) {
        const job = makeJob({ action: "editDelete" }, { keyword });
        expect(
          buildCleanupPlan(job, list).items.map((item) => `${item.id}:${item.body}`),
          keyword,
        ).toEqual(referencePlanIds(job, [...list]));
      }
    }
    // A body changed in place is seen, not answered from an earlier keyword's matches.
    (items[0] as ContentItem).body = "a new phone";
    const job = makeJob({ action: "edit" }, { keyword: "phone" });
    expect(buildCleanupPlan(job, items).items.map((item) => `${item.id}:${item.body}`)).toEqual(
      referencePlanIds(job, items),
    );
  });

  it("agrees when the list holds one id twice", () => {
    const items = randomItems(200, 9);
    items.push({ ...(items[3] as ContentItem), body: "Removed by Tidora.", createdAt: "2025-01-01T00:00:00.000Z" });
    for (const [, job] of jobs) {
      expect(buildCleanupPlan(job, items, now).items.map((item) => `${item.id}:${item.body}`)).toEqual(
        referencePlanIds(job, items),
      );
    }
  });

  it("notices a list or an item changed in place between rebuilds", () => {
    const job = makeJob({ action: "editDelete" }, { keyword: "phone" });
    const items = [makeItem({ id: "a", body: "my phone" }), makeItem({ id: "b", body: "nothing" })];
    expect(buildCleanupPlan(job, items).items.map((item) => item.id)).toEqual(["a"]);

    (items[1] as ContentItem).body = "Removed by Tidora.";
    expect(buildCleanupPlan(job, items).items.map((item) => item.id)).toEqual(["a", "b"]);

    (items[0] as ContentItem).deleted = true;
    expect(buildCleanupPlan(job, items).items.map((item) => item.id)).toEqual(["b"]);

    items.push(makeItem({ id: "c", body: "phone again", createdAt: "2030-01-01T00:00:00.000Z" }));
    expect(buildCleanupPlan(job, items).items.map((item) => item.id)).toEqual(["c", "b"]);

    // Now two items share an id: the one seen last (the placeholder) stands at the first one's place.
    items[2] = makeItem({ id: "b", body: "phone", createdAt: "2030-01-01T00:00:00.000Z" });
    expect(buildCleanupPlan(job, items).items.map((item) => `${item.id}:${item.body}`)).toEqual([
      "b:Removed by Tidora.",
    ]);
    expect(referencePlanIds(job, items)).toEqual(["b:Removed by Tidora."]);
  });
});
