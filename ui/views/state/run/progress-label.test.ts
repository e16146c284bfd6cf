import { describe, expect, it } from "vitest";
import type { CleanupAction, RunProgress } from "../../../engine/index.ts";
import { itemMetaLine, progressLabel } from "./progress-label.ts";
import { aliceItems } from "../../test-support/run-test-fixtures.ts";

const comment = aliceItems(1)[0];

function event(phase: RunProgress["phase"], message = ""): RunProgress {
  return { phase, message, completed: 0, total: 1, itemId: "t1_1", itemType: "comment" };
}

describe("the label of a progress event", () => {
  it.each([
    [event("archive"), "delete", false, "Saving comment copy..."],
    [event("skip"), "edit", false, "Skipped comment"],
    [event("finish"), "edit", true, "Checked comment"],
    [event("finish"), "edit", false, "Finished comment"],
    [event("action"), "delete", true, "Checking comment..."],
    [event("action"), "edit", false, "Replacing comment..."],
    [event("action"), "delete", false, "Deleting comment..."],
    [event("action", "Deleting comment t1_1."), "editDelete", false, "Deleting comment..."],
    [event("action", "Replacing comment t1_1."), "editDelete", false, "Replacing comment..."],
    [event("action"), "archive", false, "Processing comment..."],
  ] as const)("%# reads %s", (progress, action: CleanupAction, dryRun, label) => {
    expect(progressLabel(progress, comment, action, dryRun)).toBe(label);
  });

  it("names an unknown item by the event's type, or as an item", () => {
    expect(progressLabel(event("skip"), undefined, "edit", false)).toBe("Skipped comment");
    expect(progressLabel({ ...event("skip"), itemType: undefined }, undefined, "edit", false)).toBe("Skipped item");
  });
});

describe("the detail line of an item", () => {
  it("joins where, when and how it did, leaving out what is missing", () => {
    // 12:00 UTC on June 19 is still June 19 in New York, where the tests run.
    expect(itemMetaLine(comment)).toBe("r/privacy | Jun 19, 2026 | 3 score");
    expect(itemMetaLine({ ...comment!, score: undefined, replies: 0, createdAt: "" })).toBe("r/privacy | 0 replies");
    expect(itemMetaLine(undefined)).toBe("Waiting for item details");
  });
});
