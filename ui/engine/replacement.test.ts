import { describe, expect, it } from "vitest";
import {
  characterCount,
  isPlaceholderText,
  replacementFor,
  replacementTextProblem,
  runCleanup,
  buildCleanupPlan,
  MockConnector,
} from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

describe("replacement text", () => {
  it("counts characters as Reddit does, not UTF-16 units", () => {
    expect(characterCount("gone 🧹")).toBe(6);
  });

  it.each<[string, string, "all" | "comment" | "post", string | undefined]>([
    ["empty", "", "all", "The replacement text cannot be empty."],
    ["only spaces", "  \n ", "comment", "The replacement text cannot be empty."],
    ["a comment at the limit", "x".repeat(10000), "comment", undefined],
    ["emoji count once", "🧹".repeat(10000), "all", undefined],
    [
      "a comment over",
      "x".repeat(10001),
      "all",
      "The replacement text has 10,001 characters; Reddit takes at most 10,000 in a comment.",
    ],
    ["a self post may be longer", "x".repeat(40000), "post", undefined],
    [
      "a self post over",
      "x".repeat(40001),
      "post",
      "The replacement text has 40,001 characters; Reddit takes at most 40,000 in a self post.",
    ],
  ])("%s", (_name, text, type, expected) => {
    expect(replacementTextProblem(text, type)).toBe(expected);
  });

  it("varies per item, stays the same for one item, and still reads as already replaced", () => {
    const job = makeJob({ replacementText: "Gone for good.", varyText: true });
    const first = replacementFor(job, { id: "t1_a" });
    const second = replacementFor(job, { id: "t1_b" });
    expect(first).not.toBe(second);
    expect(replacementFor(job, { id: "t1_a" })).toBe(first);
    expect(first.startsWith("Gone for good. ")).toBe(true);
    expect(isPlaceholderText(first, job.replacementText)).toBe(true);
    expect(isPlaceholderText(first)).toBe(false);
    expect(replacementFor({ ...job, varyText: false }, { id: "t1_a" })).toBe("Gone for good.");
  });

  it("is what a run writes over each item", async () => {
    const job = makeJob({ action: "edit", dryRun: false, archiveFirst: false, varyText: true });
    const items = [makeItem({ id: "p" }), makeItem({ id: "q", remoteId: "t1_q" })];
    const outcome = await runCleanup(buildCleanupPlan(job, items), new MockConnector([], items));
    expect(outcome.mutatedItems.map((item) => item.body)).toEqual(items.map((item) => replacementFor(job, item)));
  });
});
