import { describe, expect, it } from "vitest";
import type { CleanupFilters } from "../index";
import { DiscordConnector, MockConnector, RedditConnector, chooseConnector, runCleanup } from "../index";
import { makeAccount, makeFilters, makeItem, makeJob } from "../test-support/fixtures";
import { useLocalApiServer } from "../test-support/use-local-api-server";

const server = useLocalApiServer();

const item = makeItem({ id: "local-1", remoteId: "t1_abc" });
const bodies = () => server.requests.map((request) => `${request.method} ${request.url} ${request.body}`);

describe("RedditConnector", () => {
  const reddit = new RedditConnector();

  it("describes itself", () => {
    expect([reddit.id, reddit.label]).toEqual(["reddit", "Reddit"]);
    expect(reddit.capabilities).toEqual({
      canArchive: true,
      canEdit: true,
      canDelete: true,
      canSchedule: true,
      supportsOfficialApi: true,
      needsBrowserAutomation: false,
    });
  });

  it("edits and deletes by remote id, and saves copies without a request", async () => {
    server.route("POST", "/api/reddit/edit", { body: { ok: true } });
    server.route("POST", "/api/reddit/delete", { body: { ok: true } });
    await expect(reddit.archiveItem(item)).resolves.toEqual({
      itemId: "local-1",
      action: "archive",
      ok: true,
      message: "Saved a copy of Reddit item t1_abc.",
    });
    await expect(reddit.editItem(item, 'Gone "for" good')).resolves.toEqual({
      itemId: "local-1",
      action: "edit",
      ok: true,
      message: "Replaced the text of comment in r/privacy “My old phone number is in here” on Reddit.",
    });
    await expect(reddit.deleteItem(item)).resolves.toEqual({
      itemId: "local-1",
      action: "delete",
      ok: true,
      message: "Deleted comment in r/privacy “My old phone number is in here” on Reddit.",
    });
    expect(bodies()).toEqual([
      'POST /api/reddit/edit {"thingId":"t1_abc","text":"Gone \\"for\\" good"}',
      'POST /api/reddit/delete {"thingId":"t1_abc"}',
    ]);
  });

  it("refuses an edit Reddit can never apply, so the run can skip the item", async () => {
    server.route("POST", "/api/reddit/edit", {
      status: 422,
      body: { error: "This is a link post; it has no text to replace.", code: "not_editable" },
    });
    await expect(reddit.editItem(item, "Removed by Tidora.")).resolves.toEqual({
      itemId: "local-1",
      action: "edit",
      ok: false,
      message: "This is a link post; it has no text to replace.",
    });
  });

  it("lets a replace-then-delete run skip such an item and go on with the next", async () => {
    server.route("POST", "/api/reddit/edit", (request) =>
      request.body.includes("t3_link")
        ? { status: 422, body: { error: "Reddit cannot edit a link post.", code: "not_editable" } }
        : { body: { ok: true } },
    );
    server.route("POST", "/api/reddit/delete", { body: { ok: true } });
    const link = makeItem({ id: "t3_link", remoteId: "t3_link", type: "post" });
    const comment = makeItem({ id: "t1_next", remoteId: "t1_next" });
    const job = makeJob({ action: "editDelete", dryRun: false });
    const outcome = await runCleanup({ job, items: [link, comment], estimatedApiCalls: 0, warnings: [] }, reddit);
    const sent = server.requests.map(
      (request) => `${request.method} ${request.path} ${(JSON.parse(request.body) as { thingId: string }).thingId}`,
    );
    expect(sent).toEqual([
      "POST /api/reddit/edit t3_link",
      "POST /api/reddit/edit t1_next",
      "POST /api/reddit/delete t1_next",
    ]);
    expect(outcome.summary).toMatchObject({ matched: 2, edited: 1, deleted: 1, skipped: 1 });
    expect(outcome.logs.map((entry) => entry.message)).toContainEqual(
      expect.stringMatching(/^Skipped post in r\/privacy .*: Reddit cannot edit a link post\.$/),
    );
    expect(outcome.mutatedItems.map((entry) => entry.id)).toEqual(["t1_next"]);
  });

  it.each<[string, number, object]>([
    ["another 422", 422, { error: "Text is too long.", code: "too_long" }],
    ["not_editable with another status", 400, { error: "Text is too long.", code: "not_editable" }],
    ["a server failure", 500, { error: "Text is too long." }],
  ])("throws for %s", async (_name, status, body) => {
    server.route("POST", "/api/reddit/edit", { status, body });
    await expect(reddit.editItem(item, "x")).rejects.toThrow(/^Text is too long\.$/);
  });

  it("throws when a delete fails", async () => {
    server.route("POST", "/api/reddit/delete", { status: 429, body: {} });
    await expect(reddit.deleteItem(item)).rejects.toThrow("Tidora API request failed: 429");
  });

  it("lists the signed-in account, its items and its rate limit", async () => {
    server.route("GET", "/api/reddit/status", {
      body: { connected: true, account: makeAccount(), rateLimit: { remaining: 99 } },
    });
    server.route("GET", "/api/reddit/items", {
      body: { items: [item, makeItem({ id: "x", type: "post" })], account: makeAccount() },
    });
    await expect(reddit.listAccounts()).resolves.toEqual([makeAccount()]);
    await expect(reddit.getRateLimitState()).resolves.toEqual({ remaining: 99 });
    const listed = await reddit.listItems(makeFilters({ contentType: "comment" }));
    expect(listed.map((entry) => entry.id)).toEqual(["local-1"]);
  });

  it.each<[string, object, Partial<CleanupFilters>, string[]]>([
    [
      "the answer's account",
      { account: makeAccount(), accountId: "reddit-live:bob" },
      { accountId: "", contentType: "comment" },
      ["t1_a"],
    ],
    ["accountId when there is no account", { accountId: "reddit-live:bob" }, { accountId: "" }, ["t1_c"]],
    ["the filters' account as a last resort", {}, { accountId: "alice" }, ["t1_a", "t3_b"]],
    ["no account for messages", { account: makeAccount() }, { contentType: "message" }, []],
  ])("keeps the loaded items that match, for %s", async (_name, body, members, expected) => {
    const items = [
      makeItem({ id: "t1_a" }),
      makeItem({ id: "t3_b", type: "post", title: "Hello" }),
      makeItem({ id: "t1_c", accountId: "reddit-live:bob" }),
    ];
    server.route("GET", "/api/reddit/items", { body: { items, ...body } });
    const listed = await reddit.listItems(makeFilters(members));
    expect(listed.map((entry) => entry.id)).toEqual(expected);
  });

  it("lists no account and explains the rate limit when signed out", async () => {
    server.route("GET", "/api/reddit/status", { body: { connected: false } });
    await expect(reddit.listAccounts()).resolves.toEqual([]);
    await expect(reddit.getRateLimitState()).resolves.toEqual({
      note: "Log in with Reddit and load items to see current rate-limit details.",
    });
  });
});

describe("DiscordConnector", () => {
  const message = makeItem({
    id: "m1",
    remoteId: "999",
    service: "discord",
    type: "message",
    body: "hello",
    accountId: "discord-live:alice",
    location: "#general",
    raw: { channel_id: "c42" },
  });

  it("cannot edit and needs a server before listing, both without a request", async () => {
    const discord = new DiscordConnector("");
    expect([discord.id, discord.label, discord.capabilities.canEdit, discord.capabilities.canDelete]).toEqual([
      "discord",
      "Discord",
      false,
      true,
    ]);
    await expect(discord.editItem(message, "x")).resolves.toEqual({
      itemId: "m1",
      action: "edit",
      ok: false,
      message: "Discord does not let apps edit messages written by a user.",
    });
    await expect(discord.listItems(makeFilters({ service: "discord" }))).rejects.toThrow(
      /^Choose a Discord server before loading messages\.$/,
    );
    await expect(discord.archiveItem(message)).resolves.toMatchObject({
      ok: true,
      message: "Saved a copy of Discord message 999.",
    });
    expect(server.requests).toEqual([]);
  });

  it.each<[string, string | undefined, string]>([
    ["no keyword", undefined, "/api/discord/items?guildId=g+1&limit=25"],
    ["a keyword as typed", " Old phone ", "/api/discord/items?guildId=g+1&limit=25&content=+Old+phone+"],
    ["a keyword of two spaces", "  ", "/api/discord/items?guildId=g+1&limit=25&content=++"],
  ])("asks for the server's messages with %s and filters them again", async (_name, keyword, url) => {
    const other = { ...message, id: "m2", body: "nothing" };
    const withPhone = { ...message, id: "m3", body: "my OLD PHONE" };
    server.route("GET", "/api/discord/items", { body: { items: [message, other, withPhone] } });
    const listed = await new DiscordConnector("g 1").listItems(
      makeFilters({
        service: "discord",
        accountId: "discord-live:alice",
        ...(keyword === undefined ? {} : { keyword }),
      }),
    );
    expect(server.requests[0]?.url).toBe(url);
    const expected = keyword?.trim() ? ["m3"] : ["m1", "m2", "m3"];
    expect(listed.map((entry) => entry.id)).toEqual(expected);
  });

  it("deletes in the message's channel", async () => {
    server.route("POST", "/api/discord/delete", { body: {} });
    await expect(new DiscordConnector("g").deleteItem(message)).resolves.toEqual({
      itemId: "m1",
      action: "delete",
      ok: true,
      message: "Deleted Discord message 999",
    });
    expect(bodies()).toEqual(['POST /api/discord/delete {"channelId":"c42","messageId":"999"}']);
  });

  it.each([
    ["no raw record", { ...message, raw: undefined }],
    ["an empty channel", { ...message, raw: { channel_id: "" } }],
  ])("refuses to delete with %s, without a request", async (_name, target) => {
    await expect(new DiscordConnector("g").deleteItem(target)).resolves.toEqual({
      itemId: "m1",
      action: "delete",
      ok: false,
      message: "Discord channel id is missing for this message.",
    });
    expect(server.requests).toEqual([]);
  });

  it("lists the Discord account and a fixed rate-limit note", async () => {
    server.route("GET", "/api/discord/status", {
      body: { account: makeAccount({ id: "discord-live:alice", service: "discord" }), guilds: [] },
    });
    await expect(new DiscordConnector("g").listAccounts()).resolves.toHaveLength(1);
    await expect(new DiscordConnector("g").getRateLimitState()).resolves.toEqual({
      note: "Discord rate limits are returned per endpoint and should be respected by the local backend.",
    });
  });
});

describe("MockConnector", () => {
  it("works over its values without any request", async () => {
    const accounts = [makeAccount(), makeAccount({ id: "discord-live:x", service: "discord" })];
    const items = [item, makeItem({ id: "other", accountId: "reddit-live:bob" })];
    const mock = new MockConnector(accounts, items);
    await expect(mock.listAccounts()).resolves.toEqual([accounts[0]]);
    await expect(mock.listItems(makeFilters())).resolves.toEqual([item]);
    await expect(mock.archiveItem(item)).resolves.toMatchObject({
      ok: true,
      message: "Saved a copy of comment from r/privacy",
    });
    await expect(mock.editItem(item, "Gone.")).resolves.toMatchObject({
      ok: true,
      message: 'Replaced comment text with "Gone."',
    });
    await expect(mock.deleteItem(item)).resolves.toMatchObject({ ok: true, message: "Deleted comment from r/privacy" });
    const before = Date.now();
    const state = await mock.getRateLimitState();
    expect(state).toMatchObject({
      remaining: 72,
      note: "Mock connector. Real Reddit runs should respect OAuth headers and backoff.",
    });
    expect(Date.parse(state.resetAt ?? "") - before).toBeGreaterThanOrEqual(9 * 60 * 1000 - 5);
    expect(Date.parse(state.resetAt ?? "") - before).toBeLessThan(9 * 60 * 1000 + 1000);
    expect(server.requests).toEqual([]);
  });
});

describe("chooseConnector", () => {
  const visibleAccounts = [makeAccount({ id: "reddit:alice" })];
  const items = [item];

  it.each<[string, string, ReturnType<typeof makeAccount> | undefined, string]>([
    ["a live Reddit job account", "reddit-live:alice", undefined, "RedditConnector"],
    ["a live Reddit selected account", "alice", makeAccount(), "RedditConnector"],
    ["a live Discord job account", "discord-live:alice", undefined, "DiscordConnector"],
    [
      "a live Discord selected account",
      "alice",
      makeAccount({ id: "discord-live:alice", service: "discord" }),
      "DiscordConnector",
    ],
    ["anything else", "reddit:alice", makeAccount({ id: "reddit:alice" }), "MockConnector"],
    ["no account", "", undefined, "MockConnector"],
  ])("chooses by %s", (_name, accountId, selectedAccount, expected) => {
    const connector = chooseConnector(makeJob({}, { accountId }), { selectedAccount, visibleAccounts, items });
    expect(connector.constructor.name).toBe(expected);
  });

  it("makes a connector anew only when what it is made from changes", () => {
    const job = makeJob({}, { accountId: "reddit:alice" });
    const mock = chooseConnector(job, { visibleAccounts, items });
    expect(chooseConnector(job, { visibleAccounts, items })).toBe(mock);
    const fresh = chooseConnector(job, { visibleAccounts, items: [...items] });
    expect(fresh).not.toBe(mock);
    expect(fresh).toBeInstanceOf(MockConnector);

    const discordJob = makeJob({}, { accountId: "discord-live:alice" });
    const discord = chooseConnector(discordJob, { visibleAccounts, items, discordGuildId: "g1" });
    expect(discord).toMatchObject({ guildId: "g1" });
    expect(chooseConnector(discordJob, { visibleAccounts, items, discordGuildId: "g1" })).toBe(discord);
    expect(chooseConnector(discordJob, { visibleAccounts, items })).toMatchObject({ guildId: "" });

    const reddit = chooseConnector(makeJob(), { visibleAccounts, items });
    expect(chooseConnector(makeJob(), { visibleAccounts: [], items: [] })).toBe(reddit);
  });
});
