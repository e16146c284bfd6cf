import { describe, expect, it } from "vitest";
import {
  defaultCleanupJob,
  deletesItem,
  isDiscordLiveAccount,
  isRedditLiveAccount,
  replacesText,
  savesCopies,
} from "./index";
import type { CleanupAction } from "./index";

describe("records", () => {
  it("starts a fresh job as a preview that replaces text and saves copies, for no account", () => {
    expect(defaultCleanupJob()).toEqual({
      id: "job-local-001",
      action: "edit",
      dryRun: true,
      archiveFirst: true,
      replacementText: "Removed by Tidora.",
      filters: { service: "reddit", accountId: "", contentType: "all", from: "", to: "" },
    });
    const first = defaultCleanupJob();
    first.filters.accountId = "changed";
    expect(defaultCleanupJob().filters.accountId).toBe("");
  });

  it.each<[CleanupAction, boolean, boolean, boolean]>([
    ["archive", false, false, true],
    ["edit", true, false, false],
    ["delete", false, true, false],
    ["editDelete", true, true, false],
  ])("%s: replaces %s, deletes %s, saves copies with archiveFirst off %s", (action, replaces, deletes, saves) => {
    expect(replacesText(action)).toBe(replaces);
    expect(deletesItem(action)).toBe(deletes);
    expect(savesCopies({ action, archiveFirst: false })).toBe(saves);
    expect(savesCopies({ action, archiveFirst: true })).toBe(true);
  });

  it.each([
    [undefined, false, false],
    [null, false, false],
    [{ id: "reddit-live:alice" }, true, false],
    [{ id: "discord-live:alice" }, false, true],
    [{ id: "reddit:alice" }, false, false],
    [{ id: "Reddit-Live:alice" }, false, false],
  ])("live account test of %j", (account, reddit, discord) => {
    expect(isRedditLiveAccount(account)).toBe(reddit);
    expect(isDiscordLiveAccount(account)).toBe(discord);
  });
});
