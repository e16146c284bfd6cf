import { describe, expect, it } from "vitest";
import { makePlanKey, makePlanKeyInSlices } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

const items = Array.from({ length: 3000 }, (_, index) =>
  makeItem({ id: `t1_${index.toString(36)}`, remoteId: `t1_${index.toString(36)}` }),
);

describe("makePlanKeyInSlices", () => {
  // Texts that look like the key's own members must not fool the splice of the items' part.
  it.each([
    ["the default job", makeJob(), items],
    ["no items", makeJob(), []],
    ["a replacement text naming the items member", makeJob({ replacementText: 'x","items":[],"y' }), items],
    ["a keyword with quotes and brackets", makeJob({}, { keyword: '"items":[] ]["' }), items.slice(0, 5)],
    [
      "keep rules, varied text and leaving unreplaceable items",
      makeJob({
        action: "editDelete",
        varyText: true,
        unreplaceable: "leave",
        keep: { includeSubreddits: ["r/b", "a"], minScore: 3, itemIds: ["t1_2", "t1_1"] },
      }),
      items,
    ],
  ])("writes what makePlanKey writes: %s", async (_name, job, list) => {
    expect(await makePlanKeyInSlices(job, list, () => false)).toBe(makePlanKey(job, list));
  });

  it("gives no key once a newer plan took its place", async () => {
    expect(await makePlanKeyInSlices(makeJob(), items, () => true)).toBeUndefined();
  });
});
