import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ContentItem } from "./index";
import { fetchRedditItemsInParts } from "./index";
import { makeAccount, makeFilters, makeItem } from "./test-support/fixtures";
import { useLocalApiServer } from "./test-support/use-local-api-server";

const server = useLocalApiServer();
beforeEach(() => {
  // A fixed load id, so that the test can answer the parts' address.
  vi.spyOn(crypto, "getRandomValues").mockImplementation((array) => array);
});
afterEach(() => vi.restoreAllMocks());

const loadPath = `/api/reddit/history-loads/load-${"00".repeat(12)}`;
const comments = makeFilters({ contentType: "comment" });
const first = [makeItem({ id: "t1_a" }), makeItem({ id: "t3_b", type: "post", title: "Hello" })];
const second = [makeItem({ id: "t1_c" }), makeItem({ id: "t1_d", accountId: "reddit-live:bob" })];
const ids = (items: ContentItem[]) => items.map((item) => item.id);

describe("fetchRedditItemsInParts", () => {
  it("hands out each part's matching items as it arrives, and all of them at the end", async () => {
    server.route("GET", "/api/reddit/items", { body: { items: [], account: makeAccount() }, delayMs: 50 });
    server.route("GET", loadPath, (request) =>
      request.url.includes("from=0")
        ? { body: { items: first, next: 2, loaded: 2, pages: 1 } }
        : { body: { items: second, next: 4, loaded: 4, pages: 2, done: true } },
    );
    const parts: [string[], object][] = [];
    const answer = await fetchRedditItemsInParts(comments, (items, progress) => parts.push([ids(items), progress]));
    expect(parts).toEqual([
      [["t1_a"], { loaded: 2, pages: 1 }],
      [["t1_c"], { loaded: 4, pages: 2 }],
    ]);
    expect(ids(answer.items)).toEqual(["t1_a", "t1_c"]);
    // The load and its parts are asked of the filters' account, whichever one the service shows.
    expect(server.requests.map((request) => request.url)).toContain(
      `${loadPath}?from=2&wait=2000&account=reddit-live%3Aalice`,
    );
    const load = server.requests.find((request) => request.path === "/api/reddit/items");
    expect(load?.url).toContain("&account=reddit-live%3Aalice");
  });

  it("reads a service without parts in one piece, for the account its answer names", async () => {
    const bobs = makeAccount({ id: "reddit-live:bob", username: "bob", displayName: "bob" });
    server.route("GET", "/api/reddit/items", { body: { items: [...first, ...second], account: bobs } });
    const parts: string[][] = [];
    const answer = await fetchRedditItemsInParts(comments, (items) => parts.push(ids(items)));
    expect(parts).toEqual([]);
    expect(ids(answer.items)).toEqual(["t1_d"]);
  });

  it("throws the load's error", async () => {
    server.route("GET", "/api/reddit/items", { status: 401, body: { error: "Sign in to Reddit again." } });
    await expect(fetchRedditItemsInParts(comments, () => undefined)).rejects.toThrow("Sign in to Reddit again.");
  });
});
