// The page makes saved copies of exactly the shape stated in formats/saved-copy.json, the statement
// the service's export is tested against too.
import { describe, expect, it } from "vitest";
import format from "../../formats/saved-copy.json";
import type { ArchiveRecord, CleanupAction, ContentItem } from "./index";
import { makeSavedCopy } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

/** The kind a value has, in the words of the statement. */
function kindOf(value: unknown): string {
  if (typeof value === "string") return "text";
  if (typeof value === "number") return "number";
  if (typeof value === "boolean") return "boolean";
  if (value !== null && typeof value === "object" && !Array.isArray(value)) return "object";
  return "other";
}

/** Each member that breaks `shape` (missing, unknown, or of another kind). */
function breaches(value: Record<string, unknown>, shape: Record<string, string>, kinds: Record<string, string> = {}) {
  const found: string[] = [];
  for (const [member, stated] of Object.entries(shape)) {
    const optional = stated.endsWith("?");
    const kind = kinds[stated] ?? stated.replace(/\?$/, "");
    if (!(member in value)) {
      if (!optional) found.push(`${member} is missing`);
    } else if (kindOf(value[member]) !== kind) {
      found.push(`${member} is ${kindOf(value[member])}, not ${kind}`);
    }
  }
  for (const member of Object.keys(value)) if (!(member in shape)) found.push(`${member} is not stated`);
  return found;
}

const kinds = { item: "object", action: "text" };

// Every member of the page's types, so that a member added to one fails to compile here until the
// statement names it as well.
const everyCopyMember: Required<ArchiveRecord> = {
  id: "",
  item: makeItem(),
  archivedAt: "",
  jobId: "",
  action: "edit",
};
const everyItemMember: Required<ContentItem> = {
  ...makeItem(),
  title: "",
  score: 0,
  replies: 0,
  deleted: false,
  archived: false,
  edited: false,
  raw: {},
};
const everyAction: Record<CleanupAction, true> = { archive: true, edit: true, delete: true, editDelete: true };

describe("a saved copy's shape", () => {
  it("names every member of the page's saved copy and item, and every action", () => {
    expect(Object.keys(format.savedCopy).sort()).toEqual(Object.keys(everyCopyMember).sort());
    expect(Object.keys(format.item).sort()).toEqual(Object.keys(everyItemMember).sort());
    expect([...format.actions].sort()).toEqual(Object.keys(everyAction).sort());
  });

  it.each([
    [
      "a post with a title and score",
      makeItem({ type: "post", title: "A post", score: 3 }),
      makeJob({ action: "delete" }),
    ],
    ["a comment with only its text", makeItem({ type: "comment" }), makeJob({ action: "archive" })],
  ])("is what the page makes for %s", (_case, item, job) => {
    const copy = makeSavedCopy(job, item) as unknown as Record<string, unknown>;
    expect(breaches(copy, format.savedCopy, kinds)).toEqual([]);
    expect(breaches(copy["item"] as Record<string, unknown>, format.item)).toEqual([]);
    expect(format.actions).toContain(copy["action"]);
  });

  it("has an example that keeps to it, for the service's tests to read", () => {
    expect(breaches(format.example, format.savedCopy, kinds)).toEqual([]);
    expect(breaches(format.example.item, format.item)).toEqual([]);
    expect(format.actions).toContain(format.example.action);
  });

  it("is checked for real: a copy missing a member or with one of another kind breaks it", () => {
    const { jobId: _dropped, ...withoutJob } = format.example;
    expect(breaches(withoutJob, format.savedCopy, kinds)).toEqual(["jobId is missing"]);
    expect(breaches({ ...format.example.item, score: "42", extra: 1 }, format.item)).toEqual([
      "score is text, not number",
      "extra is not stated",
    ]);
  });
});
