import { describe, expect, it } from "vitest";
import type { ArchiveRecord, ContentItem } from "./index";
import {
  buildCleanupPlan,
  canRestore,
  makePlanKey,
  MockConnector,
  restorableCopies,
  restoreJob,
  runCleanup,
} from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

const copyOf = (item: ContentItem): ArchiveRecord => ({
  id: `archive-j-${item.id}`,
  item,
  archivedAt: "",
  jobId: "j",
  action: "edit",
});

describe("putting original text back", () => {
  const originals = [
    makeItem({ id: "a", body: "first original", createdAt: "2024-01-01T00:00:00.000Z" }),
    makeItem({ id: "b", body: "second original", createdAt: "2024-02-01T00:00:00.000Z" }),
  ];
  const now = [
    { ...(originals[0] as ContentItem), body: "Removed by Tidora.", edited: true },
    { ...(originals[1] as ContentItem), body: "Removed by Tidora." },
    makeItem({ id: "c", body: "Removed by Tidora." }),
    makeItem({ id: "gone", body: "Removed by Tidora.", deleted: true }),
  ];

  it("plans exactly the named items that are still there, whatever the editor's filters", async () => {
    const job = restoreJob(
      [...originals, makeItem({ id: "gone", body: "lost" })].map(copyOf),
      makeJob({ action: "delete" }, { keyword: "zzz" }),
    );
    expect(job).toMatchObject({ action: "edit", dryRun: false, archiveFirst: false });
    const plan = buildCleanupPlan(job, now);
    expect(plan.items.map((item) => item.id)).toEqual(["b", "a"]);
    expect(plan.estimatedApiCalls).toBe(2);
    expect(makePlanKey(job, plan.items)).toContain('"restore":true');

    const outcome = await runCleanup(plan, new MockConnector([], now));
    expect(outcome.mutatedItems.map((item) => [item.id, item.body])).toEqual([
      ["b", "second original"],
      ["a", "first original"],
    ]);
  });

  it.each<[string, ContentItem | undefined, boolean]>([
    ["replaced by a run", { ...(originals[0] as ContentItem), body: "Gone for good.", edited: true }, true],
    ["reading the default replacement", { ...(originals[0] as ContentItem), body: " removed by TIDORA. " }, true],
    ["deleted", { ...(originals[0] as ContentItem), body: "Removed by Tidora.", deleted: true }, false],
    ["not loaded", undefined, false],
    ["still the original text", originals[0], false],
    ["changed by the person, not by a run", { ...(originals[0] as ContentItem), body: "my own edit" }, false],
  ])("is offered for an item %s: %s", (_name, current, expected) => {
    expect(canRestore(copyOf(originals[0] as ContentItem), current)).toBe(expected);
  });
});

describe("choosing the copies to put back", () => {
  it("takes the newest usable copy of each item and skips copies that are replacements themselves", () => {
    const item = makeItem({ id: "a", body: "Removed by Tidora.", edited: true });
    const other = makeItem({ id: "b", body: "Removed by Tidora.", edited: true });
    const copies = [
      copyOf({ ...item, body: "Removed by Tidora." }),
      copyOf({ ...item, body: "newer original" }),
      copyOf({ ...item, body: "older original" }),
      copyOf({ ...other, body: "b original" }),
      copyOf(makeItem({ id: "gone", body: "x" })),
    ];
    const current = new Map([item, other].map((entry) => [entry.id, entry]));
    expect(restorableCopies(copies, (id) => current.get(id)).map((copy) => copy.item.body)).toEqual([
      "newer original",
      "b original",
    ]);
  });
});
