import { describe, expect, it } from "vitest";
import type { RecordedRun } from "../index";
import {
  deleteDiscordMessage,
  deleteRedditItem,
  disconnectReddit,
  editRedditItem,
  fetchRedditItems,
  getDiscordBrowserStatus,
  getDiscordConfig,
  getDiscordStatus,
  getLocalBrowserStatus,
  getRedditBrowserSession,
  getRedditConfig,
  getRedditStatus,
  listJobLogs,
  listSavedCopies,
  openRedditBrowserLogin,
  recordJobRun,
} from "../index";
import { makeAccount, makeItem, makeJob } from "../test-support/fixtures";
import { useLocalApiServer } from "../test-support/use-local-api-server";

const server = useLocalApiServer();

describe("endpoint calls", () => {
  it.each<[string, () => Promise<unknown>, string, string, string]>([
    ["getRedditConfig", getRedditConfig, "GET", "/api/reddit/config", ""],
    ["getRedditStatus", getRedditStatus, "GET", "/api/reddit/status", ""],
    ["disconnectReddit", disconnectReddit, "POST", "/api/reddit/disconnect", "{}"],
    ["getDiscordConfig", getDiscordConfig, "GET", "/api/discord/config", ""],
    ["getDiscordStatus", getDiscordStatus, "GET", "/api/discord/status", ""],
    ["getLocalBrowserStatus", getLocalBrowserStatus, "GET", "/api/local-browser/status", ""],
    [
      "openRedditBrowserLogin",
      openRedditBrowserLogin,
      "POST",
      "/api/local-browser/reddit/open-login",
      '{"accountKey":"default"}',
    ],
    [
      "getRedditBrowserSession",
      getRedditBrowserSession,
      "POST",
      "/api/local-browser/reddit/session-status",
      '{"accountKey":"default"}',
    ],
    ["getDiscordBrowserStatus", getDiscordBrowserStatus, "GET", "/api/local-browser/discord/status", ""],
    [
      "editRedditItem",
      () => editRedditItem("t1_abc", 'Gone "for" good'),
      "POST",
      "/api/reddit/edit",
      '{"thingId":"t1_abc","text":"Gone \\"for\\" good"}',
    ],
    ["deleteRedditItem", () => deleteRedditItem("t3_xyz"), "POST", "/api/reddit/delete", '{"thingId":"t3_xyz"}'],
    [
      "deleteDiscordMessage",
      () => deleteDiscordMessage("c-1", "m-2"),
      "POST",
      "/api/discord/delete",
      '{"channelId":"c-1","messageId":"m-2"}',
    ],
  ])("%s sends %s %s and passes the answer through", async (_name, call, method, path, body) => {
    server.route(method, path, { body: { connected: true, extra: [1], account: makeAccount() } });
    await expect(call()).resolves.toEqual({ connected: true, extra: [1], account: makeAccount() });
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0]).toMatchObject({ method, url: path, body });
    expect(server.requests[0]?.headers["content-type"]).toBe("application/json");
  });

  it("passes the service's error text on", async () => {
    server.route("GET", "/api/reddit/status", { status: 401, body: { error: "Sign in to Reddit again." } });
    await expect(getRedditStatus()).rejects.toThrow(/^Sign in to Reddit again\.$/);
  });
});

describe("fetchRedditItems", () => {
  const items = [
    makeItem({ id: "t1_a" }),
    makeItem({ id: "t3_b", type: "post", title: "Hello" }),
    makeItem({ id: "t1_c", accountId: "reddit-live:bob" }),
  ];

  it("asks for limit, pages and type in order and passes every item found through", async () => {
    server.route("GET", "/api/reddit/items", {
      body: { items, account: makeAccount(), accountId: "reddit-live:bob", more: 1 },
    });
    const answer = await fetchRedditItems("comment");
    expect(server.requests[0]?.url).toBe("/api/reddit/items?limit=100&pages=10&type=comment");
    expect(answer.items.map((item) => item.id)).toEqual(["t1_a", "t3_b", "t1_c"]);
    expect(answer).toMatchObject({ more: 1, accountId: "reddit-live:bob" });
  });

  it("asks for all items when the filters want messages", async () => {
    server.route("GET", "/api/reddit/items", { body: { items, account: makeAccount() } });
    await fetchRedditItems("message");
    expect(server.requests[0]?.url).toBe("/api/reddit/items?limit=100&pages=10&type=all");
  });

  it("has no time limit", async () => {
    server.route("GET", "/api/reddit/items", { body: { items: [] }, delayMs: 6500 });
    await expect(fetchRedditItems("all")).resolves.toMatchObject({ items: [] });
  }, 15000);

  it("fails clearly when the answer has no items", async () => {
    server.route("GET", "/api/reddit/items", { body: { account: makeAccount() } });
    await expect(fetchRedditItems("all")).rejects.toThrow("The Tidora API answer has no items.");
  });
});

describe("local history calls", () => {
  it("lists saved copies and job logs alone, with default and given limits", async () => {
    const record = {
      id: "archive-j-1",
      item: makeItem(),
      archivedAt: "2024-01-01T00:00:00.000Z",
      jobId: "j",
      action: "edit",
    };
    const log = { id: "run-log-1-0", time: "09:00", level: "info", message: "Hi" };
    server.route("GET", "/api/archive", { body: { records: [record], total: 1 } });
    server.route("GET", "/api/job-logs", { body: { logs: [log] } });
    await expect(listSavedCopies()).resolves.toEqual([record]);
    await expect(listSavedCopies(5)).resolves.toEqual([record]);
    await expect(listJobLogs()).resolves.toEqual([log]);
    await expect(listJobLogs(7)).resolves.toEqual([log]);
    expect(server.requests.map((request) => request.url)).toEqual([
      "/api/archive?limit=200",
      "/api/archive?limit=5",
      "/api/job-logs?limit=100",
      "/api/job-logs?limit=7",
    ]);
  });

  it("gives up on saved copies after the 6000 ms history time limit", async () => {
    server.route("GET", "/api/archive", { body: { records: [] }, delayMs: 7000 });
    const started = Date.now();
    await expect(listSavedCopies()).rejects.toThrow(/^Local history did not respond in time\.$/);
    expect(Date.now() - started).toBeGreaterThanOrEqual(5900);
  }, 15000);

  it("fails clearly when an answer lacks its list", async () => {
    server.route("GET", "/api/job-logs", { body: {} });
    await expect(listJobLogs()).rejects.toThrow("The Tidora API answer has no job logs.");
  });

  it("records a run with its six members, the items' unknown members included", async () => {
    const item = { ...makeItem(), flair: "kept" };
    const run: RecordedRun = {
      archiveRecords: [],
      items: [item],
      job: makeJob({ dryRun: false }),
      logs: [],
      mutatedItems: [{ ...item, edited: true }],
      summary: { jobId: "job-local-001", matched: 1, archived: 0, edited: 1, deleted: 0, skipped: 0, dryRun: false },
    };
    server.route("POST", "/api/job-runs", { body: { archiveRecords: [], logs: [{ id: "x" }] } });
    await expect(recordJobRun(run)).resolves.toEqual({ archiveRecords: [], logs: [{ id: "x" }] });
    const sent = JSON.parse(server.requests[0]?.body ?? "null") as Record<string, unknown>;
    expect(Object.keys(sent)).toEqual(["archiveRecords", "items", "job", "logs", "mutatedItems", "summary"]);
    expect(sent).toEqual(JSON.parse(JSON.stringify(run)));
  });
});
