import { describe, expect, it } from "vitest";
import type { CleanupJob } from "./index";
import { buildCleanupPlan, makePlanKey, onlyKeptSince, withKeptItem } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

const items = Array.from({ length: 4 }, (_, index) =>
  makeItem({
    id: `t1_${index}`,
    remoteId: `t1_${index}`,
    score: index,
    createdAt: `2024-03-0${index + 1}T12:00:00.000Z`,
  }),
);
const keyOf = (job: CleanupJob) => makePlanKey(job, buildCleanupPlan(job, items).items);
const keep = (job: CleanupJob, ...ids: string[]) =>
  ids.reduce<CleanupJob>((next, id) => ({ ...next, keep: withKeptItem(next.keep, id, true) }), job);

describe("a plan that differs from an earlier one only by items kept by hand since", () => {
  const plain = makeJob({ action: "delete" });
  // Scores of 2 and above are kept: t1_0 and t1_1 are planned.
  const scored = { ...plain, keep: { minScore: 2 } };
  it.each([
    ["one item kept", plain, keep(plain, "t1_2"), true],
    ["one more kept beside another keep rule", keep(scored, "t1_1"), keep(scored, "t1_1", "t1_0"), true],
    ["an item kept that a rule keeps already", scored, keep(scored, "t1_3"), true],
    ["nothing changed", plain, plain, false],
    ["a kept item released again", keep(plain, "t1_2"), plain, false],
    [
      "another filter as well",
      plain,
      { ...keep(plain, "t1_2"), filters: { ...plain.filters, keyword: "phone" } },
      false,
    ],
    ["another keep rule", plain, { ...plain, keep: { minScore: 3 } }, false],
    ["another action", plain, { ...keep(plain, "t1_2"), action: "edit" as const }, false],
  ])("%s", (_case, earlier, current, expected) => {
    expect(onlyKeptSince(keyOf(earlier), keyOf(current))).toBe(expected);
  });

  it("is false for keys it cannot read", () => {
    expect(onlyKeptSince("not a key", keyOf(plain))).toBe(false);
  });
});
