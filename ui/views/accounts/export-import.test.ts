import { describe, expect, test } from "vitest";
import { coverageMessage, coverageOf } from "./history-coverage.ts";
import { timeLeftText, viewOfStatus } from "./export-import.ts";

describe("what the page says about the history's completeness", () => {
  test.each([
    [{ items: [], capReached: false }, undefined],
    [
      { items: [], capReached: true },
      /^Your history may be incomplete: Reddit lists at most 1,000 items.*import your Reddit data export on Accounts/,
    ],
    [{ items: [], capReached: true, imported: true, exportOnly: 900, inventory: { live: 3000 } }, undefined],
    [
      { items: [], capReached: true, imported: true, inventory: { pending: 1200, live: 100 } },
      /still reading your data export back from Reddit \(1,200 items to go\)/,
    ],
  ])("%j", (answer, expected) => {
    const message = coverageMessage(coverageOf(answer));
    if (expected === undefined) expect(message).toBeUndefined();
    else expect(message).toMatch(expected);
  });
});

describe("the import's progress as the page shows it", () => {
  test("reading back shows a bar, counts and the time left; done sums up; failed shows the service's error", () => {
    const hydrating = viewOfStatus({ phase: "hydrating", total: 20000, checked: 5000, etaSeconds: 95 });
    expect(hydrating.progress).toBe(0.25);
    expect(hydrating.message).toBe("Reading your items back from Reddit: 5,000 of 20,000 · about 2 minutes left.");
    const done = viewOfStatus({
      phase: "done",
      rows: 20400,
      inventory: { live: 19000, deleted: 300, missing: 50, foreign: 12 },
    });
    expect(done.message).toBe(
      "Imported 20,400 rows of your data export: 19,000 items are still on Reddit, 350 are already deleted, and 12 are not yours (set aside).",
    );
    const withLeftOut = viewOfStatus({
      phase: "done",
      rows: 2,
      ignored: [".DS_Store is not part of Reddit's data export; it was left out."],
    });
    expect(withLeftOut.message).toBe(
      "Imported 2 rows of your data export: 0 items are still on Reddit, 0 are already deleted. .DS_Store is not part of Reddit's data export; it was left out.",
    );
    const failed = viewOfStatus({
      phase: "failed",
      error: "photos.zip holds no comments.csv or posts.csv",
      problems: ["a"],
      problemCount: 3,
    });
    expect(failed.message).toBe("photos.zip holds no comments.csv or posts.csv");
    expect(failed.problems).toEqual(["a", "… and 2 more rows like these."]);
    expect(timeLeftText(20)).toBe("less than a minute left");
    expect(timeLeftText(3 * 3600)).toBe("about 3 hours left");
  });
});
