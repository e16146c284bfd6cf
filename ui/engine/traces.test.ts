// The person's traces in plans and runs: "all" never takes them, a plan of one kind undoes only
// that kind, an archived vote is named beforehand and left, "Keep what I saved" and the award and
// moderator rules hold posts and comments back, and a run never edits or deletes a trace.
import { describe, expect, it } from "vitest";
import type { ActionResult, CleanupAction, ContentItem, KeepRules } from "./index";
import { MockConnector, buildCleanupPlan, keptSummary, runCleanup } from "./index";
import { makeItem, makeJob } from "./test-support/fixtures";

const now = Date.parse("2024-03-20T13:00:00.000Z");
const at = (day: number) => new Date(Date.UTC(2024, 2, day, 12)).toISOString();

// The person's own writing, and traces mostly on other people's things.
const history: ContentItem[] = [
  makeItem({ id: "t1_own", remoteId: "t1_own", createdAt: at(10) }),
  makeItem({ id: "t1_kept", remoteId: "t1_kept", createdAt: at(9) }),
  makeItem({
    id: "t3_flagged",
    remoteId: "t3_flagged",
    type: "post",
    title: "Mine",
    raw: { saved: true },
    createdAt: at(8),
  }),
  makeItem({ id: "t1_gold", remoteId: "t1_gold", raw: { gilded: 2 }, createdAt: at(7) }),
  makeItem({ id: "t1_mod", remoteId: "t1_mod", raw: { distinguished: "moderator" }, createdAt: at(6) }),
  makeItem({ id: "vote:t3_x", remoteId: "t3_x", type: "vote", raw: { direction: "up" }, createdAt: at(5) }),
  makeItem({
    id: "vote:t1_y",
    remoteId: "t1_y",
    type: "vote",
    raw: { direction: "down" },
    location: "r/pics",
    createdAt: at(4),
  }),
  makeItem({
    id: "vote:t1_old",
    remoteId: "t1_old",
    type: "vote",
    raw: { direction: "up", archived: true },
    createdAt: at(3),
  }),
  makeItem({ id: "saved:t1_kept", remoteId: "t1_kept", type: "saved", createdAt: at(9) }),
  makeItem({ id: "saved:t1_theirs", remoteId: "t1_theirs", type: "saved", createdAt: at(2) }),
  makeItem({ id: "hidden:t3_h", remoteId: "t3_h", type: "hidden", createdAt: at(1) }),
];
const ids = (items: readonly ContentItem[]) => items.map((item) => item.id);

describe("plans of traces", () => {
  it.each<[string, string, KeepRules | undefined, string[], string, number]>([
    [
      "everything written, never a trace",
      "all",
      undefined,
      ["t1_own", "t1_kept", "t3_flagged", "t1_gold", "t1_mod"],
      "",
      0,
    ],
    ["votes", "vote", undefined, ["vote:t3_x", "vote:t1_y", "vote:t1_old"], "", 1],
    ["saved items", "saved", undefined, ["saved:t1_kept", "saved:t1_theirs"], "", 0],
    ["hidden posts", "hidden", undefined, ["hidden:t3_h"], "", 0],
    [
      "keep what I saved: saved by a trace or by Reddit's own mark",
      "all",
      { keepSaved: true },
      ["t1_own", "t1_gold", "t1_mod"],
      "kept: 2 saved",
      0,
    ],
    [
      "keep what I saved never keeps the saved items from an unsave",
      "saved",
      { keepSaved: true },
      ["saved:t1_kept", "saved:t1_theirs"],
      "",
      0,
    ],
    [
      "keep awarded and distinguished",
      "all",
      { keepGilded: true, keepDistinguished: true },
      ["t1_own", "t1_kept", "t3_flagged"],
      "kept: 1 awarded, 1 distinguished",
      0,
    ],
    ["keep upvotes: only downvotes are cleared", "vote", { keepUpvotes: true }, ["vote:t1_y"], "kept: 2 upvotes", 0],
    [
      "keep votes in a subreddit",
      "vote",
      { excludeSubreddits: ["pics"] },
      ["vote:t3_x", "vote:t1_old"],
      "kept: 1 by subreddit",
      1,
    ],
  ])("%s", (_name, contentType, keep, expected, summary, archived) => {
    const plan = buildCleanupPlan(
      makeJob({ action: "delete", keep }, { contentType: contentType as "all" }),
      history,
      now,
    );
    expect(ids(plan.items)).toEqual(expected);
    expect(keptSummary(plan.kept)).toBe(summary);
    expect(plan.archivedVotes ?? 0).toBe(archived);
  });

  it("names the archived votes beforehand and counts no request or copy for them", () => {
    const plan = buildCleanupPlan(
      makeJob({ action: "editDelete", archiveFirst: true }, { contentType: "vote" }),
      history,
      now,
    );
    expect(plan.warnings).toEqual([
      "1 vote is on archived posts or comments: Reddit does not let anyone change those votes, so the run skips them.",
    ]);
    expect(plan.estimatedApiCalls).toBe(4);
  });

  it("never puts a saved item in a plan of what the person wrote, whatever the action or filters", () => {
    const actions: CleanupAction[] = ["archive", "edit", "delete", "editDelete"];
    for (const action of actions) {
      for (const contentType of ["all", "post", "comment"] as const) {
        const plan = buildCleanupPlan(makeJob({ action }, { contentType, keyword: "" }), history, now);
        expect(plan.items.some((item) => item.type === "saved" || item.type === "vote" || item.type === "hidden")).toBe(
          false,
        );
      }
    }
  });
});

class CountingConnector extends MockConnector {
  readonly calls: string[] = [];
  constructor() {
    super([], []);
  }
  override async archiveItem(item: ContentItem) {
    this.calls.push(`copy ${item.id}`);
    return super.archiveItem(item);
  }
  override async editItem(item: ContentItem, text: string) {
    this.calls.push(`edit ${item.id}`);
    return super.editItem(item, text);
  }
  override async deleteItem(item: ContentItem) {
    this.calls.push(`delete ${item.id}`);
    return super.deleteItem(item);
  }
  async clearTrace(item: ContentItem): Promise<ActionResult> {
    this.calls.push(`clear ${item.id}`);
    return { itemId: item.id, action: "clear", ok: true, message: `Undid ${item.id}.` };
  }
  async noteSkipped(item: ContentItem, reason: string) {
    this.calls.push(`skip ${item.id}: ${reason.slice(0, 30)}`);
  }
}

describe("runs of traces", () => {
  it.each<CleanupAction>(["edit", "delete", "editDelete"])(
    "a %s job over saved items only copies and unsaves them",
    async (action) => {
      const connector = new CountingConnector();
      const plan = buildCleanupPlan(
        makeJob({ action, dryRun: false, archiveFirst: true }, { contentType: "saved" }),
        history,
        now,
      );
      const outcome = await runCleanup(plan, connector);
      expect(connector.calls).toEqual([
        "copy saved:t1_kept",
        "clear saved:t1_kept",
        "copy saved:t1_theirs",
        "clear saved:t1_theirs",
      ]);
      expect(outcome.summary).toMatchObject({ archived: 2, cleared: 2, edited: 0, deleted: 0, skipped: 0 });
      expect(
        outcome.mutatedItems.every((item) => item.deleted === true && item.body === "My old phone number is in here"),
      ).toBe(true);
    },
  );

  it("leaves an archived vote with the reason, sending and copying nothing for it", async () => {
    const connector = new CountingConnector();
    const plan = buildCleanupPlan(
      makeJob({ action: "delete", dryRun: false, archiveFirst: true }, { contentType: "vote" }),
      history,
      now,
    );
    const outcome = await runCleanup(plan, connector);
    expect(connector.calls).toEqual([
      "copy vote:t3_x",
      "clear vote:t3_x",
      "copy vote:t1_y",
      "clear vote:t1_y",
      "skip vote:t1_old: Reddit does not let anyone cha",
    ]);
    expect(outcome.summary).toMatchObject({ matched: 3, cleared: 2, skipped: 1 });
    expect(outcome.logs.at(-1)?.message).toBe("Cleanup finished: 2 saved, 0 replaced, 0 deleted, 2 undone, 1 skipped.");
  });

  it("a preview of traces calls nothing and says what it would undo", async () => {
    const connector = new CountingConnector();
    const plan = buildCleanupPlan(
      makeJob({ action: "delete", archiveFirst: false }, { contentType: "vote" }),
      history,
      now,
    );
    const outcome = await runCleanup(plan, connector);
    expect(connector.calls).toEqual([]);
    expect(outcome.logs.map((entry) => entry.message).slice(1, 4)).toEqual([
      "Would undo: cleared the upvote on post t3_x",
      "Would undo: cleared the downvote on comment t1_y",
      expect.stringContaining("Would leave"),
    ]);
  });
});
