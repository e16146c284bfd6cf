// The plan's fast path (remembered per loaded list) checked against the rules written plainly:
// filter, filter again without the keyword, join keeping one item per id, sort newest first.
import { describe, expect, it } from "vitest";
import type { CleanupJob, ContentItem } from "./index";
import { buildCleanupPlan, filterItems, isPlaceholderText, sortNewestFirst } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

function referencePlanIds(job: CleanupJob, items: ContentItem[]): string[] {
  const matched = filterItems(items, job.filters);
  const resumable =
    job.action === "editDelete"
      ? filterItems(items, job.filters, { ignoreKeyword: true }).filter((item) => isPlaceholderText(item.body, job.replacementText))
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
  return sortNewestFirst(joined).map((item) => `${item.id}:${item.body}`);
}

function randomItems(count: number, seed: number): ContentItem[] {
  let state = seed;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const pick = <T>(values: T[]): T => values[Math.floor(random() * values.length)] as T;
  // Few distinct times, so that equal times between matched and placeholder items are common.
  const times = ["2024-01-01T00:00:00.000Z", "2024-01-02T10:00:00.000Z", "2023-12-31T23:30:00Z", "bad", "2024-03-10T05:00:00.000Z"];
  return Array.from({ length: count }, (_, index) =>
    makeItem({
      id: `i${index}`,
      remoteId: `t1_${index}`,
      accountId: pick(["reddit-live:alice", "u/alice", "reddit-live:bob"]),
      type: pick(["post", "comment"]),
      body: pick(["my phone", "Removed by Tidora.", "gone", "other text", "  removed BY tidora. "]),
      location: pick(["r/privacy", "r/phones"]),
      createdAt: pick(times),
      ...(random() < 0.1 ? { deleted: true } : {}),
    }),
  );
}

const jobs: [string, CleanupJob][] = [
  ["editDelete with a keyword", makeJob({ action: "editDelete" }, { keyword: "phone" })],
  ["editDelete with its own placeholder", makeJob({ action: "editDelete", replacementText: "Gone" }, { keyword: "phone" })],
  ["editDelete in a place and from a day", makeJob({ action: "editDelete" }, { locationIncludes: "PRIV", from: "2024-01-01" })],
  ["edit with a keyword", makeJob({ action: "edit" }, { keyword: "phone" })],
  ["delete of posts", makeJob({ action: "delete" }, { contentType: "post", to: "2024-01-01" })],
];

describe("plans agree with the plain rules", () => {
  it.each(jobs)("%s", (_name, job) => {
    for (const seed of [1, 2, 3]) {
      const items = randomItems(300, seed);
      const plan = buildCleanupPlan(job, items);
      expect(plan.items.map((item) => `${item.id}:${item.body}`)).toEqual(referencePlanIds(job, items));
      // The same list again is served from what was remembered, and must not differ.
      expect(buildCleanupPlan(job, items).items).toEqual(plan.items);
    }
  });

  it("agrees while a keyword is typed, deleted and typed again over the same list", () => {
    const items = randomItems(300, 5);
    const frozen = Object.freeze(randomItems(300, 6).map((item) => Object.freeze(item)));
    const typed = ["p", "ph", "pho", "phone", "phon", "h", "ho", "phone", "", "other", "my phone", "o", "ot"];
    for (const list of [items, frozen]) {
      for (const keyword of typed) {
        const job = makeJob({ action: "editDelete" }, { keyword });
        expect(buildCleanupPlan(job, list).items.map((item) => `${item.id}:${item.body}`), keyword).toEqual(referencePlanIds(job, [...list]));
      }
    }
    // A body changed in place is seen, not answered from an earlier keyword's matches.
    (items[0] as ContentItem).body = "a new phone";
    const job = makeJob({ action: "edit" }, { keyword: "phone" });
    expect(buildCleanupPlan(job, items).items.map((item) => `${item.id}:${item.body}`)).toEqual(referencePlanIds(job, items));
  });

  it("agrees when the list holds one id twice", () => {
    const items = randomItems(200, 9);
    items.push({ ...(items[3] as ContentItem), body: "Removed by Tidora.", createdAt: "2025-01-01T00:00:00.000Z" });
    for (const [, job] of jobs) {
      expect(buildCleanupPlan(job, items).items.map((item) => `${item.id}:${item.body}`)).toEqual(referencePlanIds(job, items));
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
    expect(buildCleanupPlan(job, items).items.map((item) => `${item.id}:${item.body}`)).toEqual(["b:Removed by Tidora."]);
    expect(referencePlanIds(job, items)).toEqual(["b:Removed by Tidora."]);
  });
});
