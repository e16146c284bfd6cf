// @vitest-environment happy-dom
// Several Reddit accounts signed in at once: the page keeps each of them, choosing one tells the
// service and is refused while a run works, and signing one out leaves the other's items.
import { describe, expect, it } from "vitest";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import { disconnect } from "../accounts/panel-actions.ts";
import { quietPeriod, routeConnection, until, usePageTestServer } from "../test-support/page-test-kit.ts";
import { accountChoiceRefused, selectAccount } from "./navigation.ts";
import { refreshReddit } from "./refresh-reddit.ts";
import { idleRunStatus } from "./run-types.ts";
import { store } from "./store.ts";

const server = usePageTestServer();
const alice = makeAccount({ id: "reddit-live:alice", username: "alice", displayName: "u/alice" });
const bob = makeAccount({ id: "reddit-live:bob", username: "bob", displayName: "u/bob" });

function routeAccounts(accounts: object[], current: string, status: object): void {
  routeConnection(server(), { status });
  server().route("GET", "/api/reddit/accounts", { body: { accounts, current } });
}

describe("several signed-in accounts", () => {
  it("keeps every account the service lists, in its order, beside other services' accounts", async () => {
    routeAccounts([alice, { ...bob, status: "needs-auth" }], "alice", { connected: true, account: alice });
    const discord = makeAccount({ id: "discord-live:carol", service: "discord", displayName: "carol" });
    store.allAccounts.value = [makeAccount({ id: "reddit-live:gone", username: "gone" }), discord];
    await refreshReddit(true);
    expect(store.allAccounts.value.map((a) => [a.id, a.status])).toEqual([
      ["reddit-live:alice", "connected"],
      ["reddit-live:bob", "needs-auth"],
      ["discord-live:carol", "connected"],
    ]);
  });

  it("tells the service which account is chosen, and refuses another while a run works", async () => {
    routeAccounts([alice, bob], "alice", { connected: true, account: alice });
    server().route("POST", "/api/reddit/accounts/select", { body: { accounts: [alice, bob], current: "bob" } });
    store.allAccounts.value = [alice, bob];
    store.job.value = makeJob({}, { accountId: alice.id });

    store.runStatus.value = { ...idleRunStatus(), phase: "running", mode: "apply" };
    selectAccount(bob.id);
    expect(store.job.value.filters.accountId).toBe(alice.id);
    expect(accountChoiceRefused.value).toBe(
      "Tidora runs one cleanup at a time: the run for u/alice is working. Pause it or let it finish before choosing u/bob.",
    );
    await quietPeriod();
    expect(server().requests.some((r) => r.path === "/api/reddit/accounts/select")).toBe(false);

    store.runStatus.value = idleRunStatus();
    selectAccount(bob.id);
    expect(store.job.value.filters.accountId).toBe(bob.id);
    expect(accountChoiceRefused.value).toBeUndefined();
    await until(() => server().requests.some((r) => r.path === "/api/reddit/accounts/select"), "the choice sent");
    const sent = server().requests.find((r) => r.path === "/api/reddit/accounts/select");
    expect(JSON.parse(sent?.body ?? "{}")).toEqual({ username: "bob" });
  });

  it("signing the shown account out drops its items only and moves the job to the other", async () => {
    routeAccounts([alice], "alice", { connected: true, account: alice });
    server().route("POST", "/api/reddit/disconnect", { body: { ok: true, connected: true } });
    server().route("POST", "/api/reddit/accounts/select", { body: { accounts: [alice], current: "alice" } });
    server().route("GET", "/api/ledger/unfinished", { body: { run: null } });
    store.allAccounts.value = [alice, bob];
    store.items.value = [makeItem({ id: "t1_a", accountId: alice.id }), makeItem({ id: "t1_b", accountId: bob.id })];
    store.loadedAccountIds.value = [alice.id, bob.id];
    store.redditStatus.value = { connected: true, username: "bob", account: bob };
    store.job.value = makeJob({}, { accountId: bob.id });

    await disconnect();
    const sent = server().requests.find((r) => r.path === "/api/reddit/disconnect");
    expect(JSON.parse(sent?.body ?? "{}")).toEqual({ username: "bob" });
    expect(store.items.value.map((item) => item.id)).toEqual(["t1_a"]);
    expect(store.loadedAccountIds.value).toEqual([alice.id]);
    expect(store.allAccounts.value.map((a) => a.id)).toEqual([alice.id]);
    expect(store.job.value.filters.accountId).toBe(alice.id);
  });
});
