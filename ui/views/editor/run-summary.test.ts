import { describe, expect, it } from "vitest";
import { buildCleanupPlan } from "../../engine/index.ts";
import type { ContentItem } from "../../engine/index.ts";
import { makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import { runSummary } from "./run-summary.ts";

// 1,200 comments in five subreddits, 40 link posts, and 2 comments whose text already reads the
// replacement: what the summary before a live run says of them.
function history(): ContentItem[] {
  const places = ["r/linux", "r/linux", "r/linux", "r/pics", "r/pics", "r/de", "r/cpp", "r/go"];
  const comments = Array.from({ length: 1200 }, (_, index) =>
    makeItem({ id: `t1_${index}`, remoteId: `t1_${index}`, location: places[index % places.length] as string }),
  );
  const links = Array.from({ length: 40 }, (_, index) =>
    makeItem({
      id: `t3_${index}`,
      remoteId: `t3_${index}`,
      type: "post",
      body: "",
      location: "r/pics",
      raw: { is_self: false },
    }),
  );
  const replaced = [0, 1].map((index) =>
    makeItem({ id: `t1_r${index}`, remoteId: `t1_r${index}`, body: "Removed by Tidora." }),
  );
  return [...comments, ...links, ...replaced];
}

describe("the summary before a live run", () => {
  it("counts by type and subreddit, says what cannot be replaced, and the time at Reddit's budget", () => {
    const job = makeJob({ action: "editDelete", dryRun: false, archiveFirst: true, keep: { minScore: 10 } });
    const items = history().map((item, index) => (index % 100 === 99 ? { ...item, score: 50 } : item));
    const summary = runSummary(buildCleanupPlan(job, items, Date.parse("2024-06-01T00:00:00Z")));
    expect(summary.what).toBe("1,230 items: 40 posts / 1,190 comments");
    expect(summary.where).toBe("Most in r/linux (450), r/pics (334), r/cpp (150), and 296 in 3 other subreddits.");
    expect(summary.kept).toEqual(["12 items kept by score (10 or more)."]);
    expect(summary.apart).toEqual([
      "40 link posts cannot be replaced (Reddit never lets anyone edit them); they will be deleted without a replacement.",
      "2 already read the replacement, so they are only deleted.",
    ]);
    // 1,188 comments edited and deleted, 40 posts and 2 replaced comments only deleted.
    expect(summary.time).toBe("About 24 min at Reddit's budget of 1,000 requests per 10 minutes (2,418 requests).");
  });

  it("says a Replace-only run leaves them, and a run that leaves them says so", () => {
    const items = history();
    const edit = runSummary(buildCleanupPlan(makeJob({ action: "edit", dryRun: false }), items));
    expect(edit.apart[0]).toBe(
      "40 link posts cannot be replaced (Reddit never lets anyone edit them); they are left as they are and counted as cannot be replaced.",
    );
    const leave = runSummary(buildCleanupPlan(makeJob({ action: "editDelete", unreplaceable: "leave" }), items));
    expect(leave.what).toBe("1,202 items: 1,202 comments");
    expect(leave.apart[0]).toMatch(/they are left on Reddit\.$/);
  });
});
