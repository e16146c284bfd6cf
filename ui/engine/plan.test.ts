import { describe, expect, it } from "vitest";
import type { CleanupJob } from "./index";
import { buildCleanupPlan, containsLinkOrDomain, isPlaceholderText, makePlanKey, normalizeText } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

const five = Array.from({ length: 5 }, (_, index) =>
  makeItem({ id: `t1_${index}`, remoteId: `t1_${index}`, createdAt: `2024-03-0${index + 1}T12:00:00.000Z` }),
);
const copiesOff = "Saving a copy is off. Deleted or replaced content may not be recoverable.";
const tooShort = "Replacement text is very short; use a clear placeholder for auditability.";
const linkWarning =
  "Replacement text includes a link or domain. Repeated branded comments can look like spam in some communities.";

describe("placeholder text", () => {
  it("normalises white space and case", () => {
    expect(normalizeText("  Removed \n\t by   TIDORA. ")).toBe("removed by tidora.");
  });

  it.each([
    ["Removed by Tidora.", "Gone.", true],
    ["  REMOVED   by\ttidora. ", "Gone.", true],
    ["gone.", "Gone.", true],
    ["Removed by Tidora", "Gone.", false],
    ["", "", false],
    ["   ", "   ", false],
  ])("isPlaceholderText(%j, %j) is %s", (body, placeholder, expected) => {
    expect(isPlaceholderText(body, placeholder)).toBe(expected);
  });

  it("uses the default placeholder when none is given", () => {
    expect(isPlaceholderText("removed by tidora.")).toBe(true);
  });
});

describe("link-or-domain test", () => {
  it.each([
    ["see https://example.org", true],
    ["HTTP://x", true],
    ["visit www.tidora", true],
    ["made with tidora.dev", true],
    ["tidora.IO!", true],
    ["my-site.co", true],
    ["join tidora.community", false],
    ["Removed by Tidora.", false],
    ["xhttp://no-boundary", false],
    ["awww.nope", false],
  ])("%j → %s", (text, expected) => {
    expect(containsLinkOrDomain(text)).toBe(expected);
  });
});

describe("buildCleanupPlan", () => {
  it("gives an empty plan for no items, warnings from the job alone", () => {
    const plan = buildCleanupPlan(makeJob({ archiveFirst: false, replacementText: "x" }), []);
    expect(plan.items).toEqual([]);
    expect(plan.estimatedApiCalls).toBe(0);
    expect(plan.warnings).toEqual([copiesOff, tooShort]);
  });

  it.each<[string, Partial<CleanupJob>, number, string[]]>([
    ["delete, copies off", { action: "delete", archiveFirst: false }, 5, [copiesOff]],
    ["delete, copies on", { action: "delete" }, 10, []],
    ["archive, archiveFirst off", { action: "archive", archiveFirst: false }, 5, []],
    ["archive with a link text", { action: "archive", replacementText: "x.com" }, 5, []],
    ["edit, copies on", { action: "edit" }, 10, []],
    ["editDelete, copies off", { action: "editDelete", archiveFirst: false }, 10, [copiesOff]],
    ["edit, 7 characters", { action: "edit", replacementText: "  Removed  " }, 10, [tooShort]],
    ["edit, 8 characters", { action: "edit", replacementText: " Removed! " }, 10, []],
    ["delete, 7 characters", { action: "delete", replacementText: "Removed" }, 10, []],
    [
      "editDelete, short link",
      { action: "editDelete", archiveFirst: false, replacementText: "a.io" },
      10,
      [copiesOff, tooShort, linkWarning],
    ],
    ["edit, www.", { action: "edit", replacementText: "Gone, see www.example" }, 10, [linkWarning]],
    ["edit, .community", { action: "edit", replacementText: "Gone to tidora.community" }, 10, []],
  ])("%s", (_name, members, estimate, warnings) => {
    const plan = buildCleanupPlan(makeJob(members), five);
    expect(plan.items).toHaveLength(5);
    expect(plan.estimatedApiCalls).toBe(estimate);
    expect(plan.warnings).toEqual(warnings);
  });

  it("counts one request for an item that already carries the placeholder", () => {
    const items = five.slice(0, 3).map((item, index) => (index === 1 ? { ...item, body: "Removed by Tidora." } : item));
    expect(buildCleanupPlan(makeJob({ action: "editDelete" }), items).estimatedApiCalls).toBe(2 + 2 + 1 + 3);
  });

  it("orders newest first and keeps one item per id, at its first place with its last object", () => {
    const older = makeItem({ id: "a", createdAt: "2024-01-01T00:00:00.000Z" });
    const newer = makeItem({ id: "b", createdAt: "2024-02-01T00:00:00.000Z" });
    const sameTimeFirst = makeItem({ id: "c", createdAt: "2024-02-01T00:00:00.000Z", body: "first" });
    const sameTimeAgain = makeItem({ id: "c", createdAt: "2024-02-01T00:00:00.000Z", body: "second" });
    const plan = buildCleanupPlan(makeJob(), [older, sameTimeFirst, newer, sameTimeAgain]);
    expect(plan.items).toEqual([sameTimeAgain, newer, older]);
    expect(plan.items[0]).toBe(sameTimeAgain);
  });

  it("lets replace-then-delete finish replaced items whose text lost the keyword", () => {
    const replaced = makeItem({ id: "done", body: "  REMOVED  by   tidora. ", createdAt: "2024-01-01T00:00:00.000Z" });
    const custom = makeItem({ id: "custom", body: "gone for good", createdAt: "2024-01-02T00:00:00.000Z" });
    const matching = makeItem({ id: "phone", body: "my phone", createdAt: "2023-01-01T00:00:00.000Z" });
    const otherAccount = makeItem({ id: "bob", accountId: "reddit-live:bob", body: "Removed by Tidora." });
    const gone = makeItem({ id: "gone", body: "Removed by Tidora.", deleted: true });
    const items = [matching, replaced, custom, otherAccount, gone];
    const filters = { keyword: "phone" };

    const resume = buildCleanupPlan(
      makeJob({ action: "editDelete", replacementText: "Gone for good" }, filters),
      items,
    );
    expect(resume.items.map((item) => item.id)).toEqual(["custom", "done", "phone"]);
    expect(resume.estimatedApiCalls).toBe(1 + 1 + 2 + 3);

    const edit = buildCleanupPlan(makeJob({ action: "edit", replacementText: "Gone for good" }, filters), items);
    expect(edit.items.map((item) => item.id)).toEqual(["phone"]);
  });

  // Two text comments and a link post and an image post: what each job makes of the posts that
  // cannot be replaced, in the plan's items, its counts and its estimate.
  it.each<[string, Partial<CleanupJob>, number, number]>([
    ["replace + delete deletes them with one request each", { action: "editDelete" }, 4, 4 * 1 + 2 * 2 + 2 * 1],
    ["replace + delete can leave them", { action: "editDelete", unreplaceable: "leave" }, 2, 2 + 2 * 2],
    ["replace-only costs nothing for them", { action: "edit" }, 4, 2 + 2],
    ["delete does not set them apart", { action: "delete" }, 4, 4 + 4],
  ])("%s", (_name, overrides, count, estimate) => {
    const posts = [
      makeItem({ id: "t3_l", remoteId: "t3_l", type: "post", body: "", raw: { is_self: false } }),
      makeItem({ id: "t3_i", remoteId: "t3_i", type: "post", body: "", raw: { is_self: false, post_kind: "image" } }),
    ];
    const plan = buildCleanupPlan(makeJob({ archiveFirst: true, ...overrides }), [...posts, ...five.slice(0, 2)]);
    expect(plan.items).toHaveLength(count);
    expect(plan.estimatedApiCalls).toBe(estimate);
    const counted = overrides.action === "delete" ? 0 : 1;
    expect(plan.unreplaceable).toEqual({ link: counted, image: counted, video: 0, gallery: 0 });
    expect(plan.typeCounts).toEqual({ post: count - 2, comment: 2, message: 0 });
  });

  it("changes neither the job nor the items, and keeps the item objects", () => {
    const item = { ...makeItem(), extra: { nested: 1 } };
    const job = makeJob({ action: "editDelete" });
    const frozenJob = structuredClone(job);
    const plan = buildCleanupPlan(job, [item]);
    expect(job).toEqual(frozenJob);
    expect(plan.job).toBe(job);
    expect(plan.items[0]).toBe(item);
  });
});

describe("makePlanKey", () => {
  const items = five.slice(0, 2);

  it("is compact JSON of the settings in order and the item ids", () => {
    const key = makePlanKey(makeJob({}, { keyword: "phone" }), items);
    expect(key).toBe(
      '{"action":"edit","archiveFirst":true,"accountId":"reddit-live:alice","service":"reddit","contentType":"all",' +
        '"from":"","to":"","locationIncludes":"","keyword":"phone","replacementText":"Removed by Tidora.","items":["t1_0","t1_1"]}',
    );
  });

  it("ignores the job id and preview flag but not the order of items or any setting", () => {
    const base = makePlanKey(makeJob(), items);
    expect(makePlanKey(makeJob({ id: "job-2", dryRun: false }), items)).toBe(base);
    expect(makePlanKey(makeJob(), items.slice().reverse())).not.toBe(base);
    expect(makePlanKey(makeJob({ archiveFirst: false }), items)).not.toBe(base);
    expect(makePlanKey(makeJob({}, { locationIncludes: "" }), items)).toBe(base);
    expect(makePlanKey(makeJob({}, { to: "2024-03-10" }), items)).not.toBe(base);
  });
});
