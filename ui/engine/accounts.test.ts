import { describe, expect, it } from "vitest";
import {
  accountMatchKey,
  accountScore,
  bareAccountName,
  dedupeAccounts,
  filtersAccountKey,
  normalizeAccountId,
  sameAccount,
} from "./index";
import { makeAccount } from "./test-support/fixtures";

describe("account ids for filtering", () => {
  it.each([
    ["reddit-live:Alice", "alice"],
    ["reddit:alice", "alice"],
    ["U/Alice ", "alice"],
    ["discord-live:reddit:u/bob", "bob"],
    ["  alice  ", "alice"],
    ["x1-live:alice", "x1-live:alice"],
    ["", ""],
  ])("normalizeAccountId(%j) is %j", (id, expected) => {
    expect(normalizeAccountId(id)).toBe(expected);
  });

  it.each([
    ["reddit-live:Alice", "reddit-live:alice", true],
    ["reddit-live:Alice", "reddit:alice", true],
    ["reddit-live:Alice", "u/alice", true],
    ["reddit-live:Alice", "alice", true],
    ["reddit-live:alice", "reddit-live:alicia", false],
    ["", "", false],
    ["alice", "", false],
  ])("sameAccount(%j, %j) is %s", (left, right, expected) => {
    expect(sameAccount(left, right)).toBe(expected);
  });
});

describe("account names for matching", () => {
  it.each([
    ["reddit-live:Alice", "Alice"],
    ["discord-live:Bob#1", "Bob#1"],
    ["reddit:u/Carol ", "Carol"],
    ["u/Dave", "Dave"],
    ["Eve", "Eve"],
  ])("bareAccountName(%j) is %j", (id, expected) => {
    expect(bareAccountName(id)).toBe(expected);
  });

  it.each([
    ["reddit", "u/Alice ", "reddit:alice"],
    ["reddit", " u/Alice", "reddit:u/alice"],
    ["reddit", "U/Alice", "reddit:u/alice"],
    ["discord", "Bob", "discord:bob"],
  ])("accountMatchKey(%j, %j) is %j", (service, name, expected) => {
    expect(accountMatchKey(service, name)).toBe(expected);
  });

  it("keys a job's account by its bare name", () => {
    expect(filtersAccountKey({ service: "reddit", accountId: "reddit-live:Alice" })).toBe("reddit:alice");
  });
});

describe("keeping one account per person and service", () => {
  it.each([
    [{ status: "connected", id: "reddit:alice" }, 100],
    [{ status: "needs-auth", id: "reddit:alice", note: "Old" }, 51],
    [{ status: "connected", id: "discord-live:alice", note: "" }, 120],
    [{ status: "expired", id: "reddit-live:alice", note: "x" }, 21],
  ])("scores %j as %i", (members, expected) => {
    expect(accountScore(makeAccount(members))).toBe(expected);
  });

  it("lets a better account take the place of an earlier one with the same key", () => {
    const stale = makeAccount({
      id: "reddit:alice",
      username: undefined,
      displayName: "Alice",
      status: "needs-auth",
      note: "Sign in again",
    });
    const other = makeAccount({ id: "reddit:bob", username: "bob", displayName: "Bob" });
    const live = makeAccount();
    const kept = dedupeAccounts([stale, other, live]);
    expect(kept).toEqual([live, other]);
    expect(kept[0]).toBe(live);
  });

  it("keeps the first of two equally good accounts and leaves the list alone", () => {
    const first = makeAccount({ id: "reddit:alice" });
    const second = makeAccount({ id: "mock:alice", displayName: "Alice B" });
    const input = [first, second];
    expect(dedupeAccounts(input)).toEqual([first]);
    expect(input).toEqual([first, second]);
  });

  it("keys an account without user name by its display name, so a reddit and discord alice stay apart", () => {
    const reddit = makeAccount({ username: "", displayName: "u/alice" });
    const discord = makeAccount({ id: "discord-live:alice", service: "discord" });
    expect(dedupeAccounts([reddit, discord])).toEqual([reddit, discord]);
  });
});
