// One call per endpoint of the local API service. Each is one request; the three history calls
// run under the history time limit. Answers pass through with every member the service sent.

import type { CleanupFilters, ContentItem } from "../records";
import type { ArchiveRecord, LogEntry } from "../run-records";
import { localApiRequest, localHistoryRequest } from "./request";
import { slicedJsonBody } from "./sliced-json";
import type {
  BrowserLoginStart,
  BrowserSessionStatus,
  DiscordStatus,
  JsonObject,
  LocalBrowserStatus,
  RecordedRun,
  RecordedRunResponse,
  RedditConfig,
  RedditItemsResponse,
  RedditStatus,
} from "./types";

const emptyBody = "{}";

function post(body: unknown): { method: string; body: string } {
  return { method: "POST", body: JSON.stringify(body) };
}

/** A list member an answer must carry; its absence is a fault of the service, not an empty list. */
export function requireList<T>(answer: JsonObject, member: string, what: string): T[] {
  const value = answer[member];
  if (!Array.isArray(value)) throw new Error(`The Tidora API answer has no ${what}.`);
  return value as T[];
}

/** GET `/api/reddit/config`: whether Reddit sign-in is set up (`loginReady`, else `configured`). */
export function getRedditConfig(): Promise<RedditConfig> {
  return localApiRequest<RedditConfig>("/api/reddit/config");
}

/** GET `/api/reddit/status`: connection, user name, account and rate-limit details. */
export function getRedditStatus(): Promise<RedditStatus> {
  return localApiRequest<RedditStatus>("/api/reddit/status");
}

/** POST `/api/reddit/disconnect`: signs the Reddit account out of the service. */
export function disconnectReddit(): Promise<JsonObject> {
  return localApiRequest("/api/reddit/disconnect", { method: "POST", body: emptyBody });
}

/** The `type` asked of `/api/reddit/items` for the filters' content type; messages come with `all`. */
function itemsType(contentType: CleanupFilters["contentType"]): string {
  return contentType === "message" ? "all" : contentType;
}

/**
 * GET `/api/reddit/items` (`limit` 100, `pages` 10, `type`; a `message` filter asks for `all`).
 * Resolves to the answer with every item the service found: choosing the ones that match is the
 * caller's. Throws when the answer has no `items` list. No time limit: loading a long history may
 * take a while.
 */
export async function fetchRedditItems(contentType: CleanupFilters["contentType"]): Promise<RedditItemsResponse> {
  const query = new URLSearchParams({ limit: "100", pages: "10", type: itemsType(contentType) });
  const answer = await localApiRequest<RedditItemsResponse>(`/api/reddit/items?${query.toString()}`);
  requireList<ContentItem>(answer, "items", "items");
  return answer;
}

/** How far a history load read in parts has come: items found so far and listing pages read. */
export interface HistoryLoadProgress {
  loaded: number;
  pages: number;
}

/** One part of a history load as the service answered it: the items found since the last part. */
export interface HistoryPartRead {
  items: ContentItem[];
  /** Items found so far, and listing pages read, when the service says so. */
  loaded?: number;
  pages?: number;
  done: boolean;
}

/** A history load's end: the load's answer, and whether it came in parts or in one piece. */
export interface HistoryLoadRead {
  answer: RedditItemsResponse;
  inParts: boolean;
}

interface HistoryPart extends JsonObject {
  items?: ContentItem[];
  next?: number;
  loaded?: number;
  pages?: number;
  done?: boolean;
  error?: string;
}

function newLoadId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  return `load-${Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("")}`;
}

/**
 * The whole history, read in parts while the service loads it: GET `/api/reddit/items?…&loadId=…`
 * runs the load, and GET `/api/reddit/history-loads/{loadId}` answers the items found from a
 * position on, waiting for more. `onPart` is called with each part as soon as it arrives, so the
 * page can show its items before the sweep ends. Resolves to the load's answer; throws the load's
 * error. A service without parts (its answer carries the items) is read in one piece: `inParts`
 * is false and the answer's `items` are the whole history.
 */
export async function readRedditItemsInParts(
  contentType: CleanupFilters["contentType"],
  onPart: (part: HistoryPartRead) => void,
  accountId = "",
): Promise<HistoryLoadRead> {
  const loadId = newLoadId();
  const query = new URLSearchParams({ limit: "100", pages: "10", type: itemsType(contentType), loadId });
  // A signed-in account's history is asked of that account, whichever one the service shows.
  const account = accountId.startsWith("reddit-live:") ? `&account=${encodeURIComponent(accountId)}` : "";
  const whole = localApiRequest<RedditItemsResponse>(`/api/reddit/items?${query.toString()}${account}`);
  // A load that fails (not signed in, Reddit unreachable) ends the reading at once with its error,
  // rather than after a part's wait.
  const failed = new Promise<{ failure: unknown }>((settle) => whole.catch((failure: unknown) => settle({ failure })));
  // A service that answers the whole history at once (without parts) is read the old way.
  const wholeItems = async (failure: unknown): Promise<HistoryLoadRead> => {
    const answer = await whole;
    if (!Array.isArray(answer.items)) throw failure;
    return { answer, inParts: false };
  };
  let from = 0;
  for (;;) {
    let part: HistoryPart;
    try {
      const read = localApiRequest<HistoryPart>(`/api/reddit/history-loads/${loadId}?from=${from}&wait=2000${account}`);
      read.catch(() => undefined);
      const first = await Promise.race([read.then((answer) => ({ answer })), failed]);
      if ("failure" in first) throw first.failure;
      part = first.answer;
    } catch (failure) {
      return wholeItems(failure);
    }
    if (typeof part.error === "string") {
      await whole;
      throw new Error(part.error);
    }
    const found = requireList<ContentItem>(part, "items", "items");
    from = typeof part.next === "number" ? part.next : from + found.length;
    const done = part.done === true;
    onPart({
      items: found,
      ...(typeof part.loaded === "number" ? { loaded: part.loaded } : {}),
      ...(typeof part.pages === "number" ? { pages: part.pages } : {}),
      done,
    });
    if (done) break;
  }
  return { answer: await whole, inParts: true };
}

/** POST `/api/reddit/edit`: replaces the text of the Reddit item `thingId` ("t1_…" or "t3_…"). */
export function editRedditItem(thingId: string, text: string): Promise<JsonObject> {
  return localApiRequest("/api/reddit/edit", post({ thingId, text }));
}

/** POST `/api/reddit/delete`: deletes the Reddit item `thingId`. */
export function deleteRedditItem(thingId: string): Promise<JsonObject> {
  return localApiRequest("/api/reddit/delete", post({ thingId }));
}

/** GET `/api/discord/items` (`guildId`, `limit` 25, `content` when a keyword is given). */
export async function listDiscordItems(guildId: string, keyword: string): Promise<ContentItem[]> {
  const query = new URLSearchParams({ guildId, limit: "25" });
  if (keyword !== "") query.set("content", keyword);
  const answer = await localApiRequest(`/api/discord/items?${query.toString()}`);
  return requireList<ContentItem>(answer, "items", "items");
}

/** POST `/api/discord/delete`: deletes the message `messageId` in the channel `channelId`. */
export function deleteDiscordMessage(channelId: string, messageId: string): Promise<JsonObject> {
  return localApiRequest("/api/discord/delete", post({ channelId, messageId }));
}

/** GET `/api/discord/config`. */
export function getDiscordConfig(): Promise<JsonObject> {
  return localApiRequest("/api/discord/config");
}

/** GET `/api/discord/status`: the Discord account, its servers and whether a bot token is set. */
export function getDiscordStatus(): Promise<DiscordStatus> {
  return localApiRequest<DiscordStatus>("/api/discord/status");
}

/** GET `/api/local-browser/status`: whether sign-in through a browser here is possible. */
export function getLocalBrowserStatus(): Promise<LocalBrowserStatus> {
  return localApiRequest<LocalBrowserStatus>("/api/local-browser/status");
}

/** POST `/api/local-browser/reddit/open-login`: opens Reddit sign-in in the user's browser. */
export function openRedditBrowserLogin(): Promise<BrowserLoginStart> {
  return localApiRequest<BrowserLoginStart>("/api/local-browser/reddit/open-login", post({ accountKey: "default" }));
}

/** POST `/api/local-browser/reddit/session-status`: whether the browser sign-in has finished. */
export function getRedditBrowserSession(): Promise<BrowserSessionStatus> {
  return localApiRequest<BrowserSessionStatus>(
    "/api/local-browser/reddit/session-status",
    post({ accountKey: "default" }),
  );
}

/** GET `/api/local-browser/discord/status`. */
export function getDiscordBrowserStatus(): Promise<JsonObject> {
  return localApiRequest("/api/local-browser/discord/status");
}

/** GET `/api/archive?limit=…` (default 200) under the history time limit: the saved copies alone. */
export async function listSavedCopies(limit = 200): Promise<ArchiveRecord[]> {
  const answer = await localHistoryRequest(`/api/archive?${new URLSearchParams({ limit: String(limit) }).toString()}`);
  return requireList<ArchiveRecord>(answer, "records", "saved copies");
}

/** What to ask `/api/archive` for: one page, newest first. */
export interface SavedCopyPageRequest {
  /** Copies per page, 1 to 1000 (default 50). */
  limit?: number;
  /** The `nextCursor` of the page before; none for the first page. */
  cursor?: string;
  /** Words to search for in the copies' text, title, subreddit, action and service. */
  search?: string;
  /** Only copies whose item's `accountId` starts so. */
  accountPrefix?: string;
  /** Also count every saved copy. */
  total?: boolean;
}

/** One page of saved copies; `nextCursor` is null on the last page. */
export interface SavedCopyPage {
  records: ArchiveRecord[];
  nextCursor: string | null;
  total?: number;
}

/** GET `/api/archive` with a cursor and a search under the history time limit: one page of copies. */
export async function listSavedCopyPage(request: SavedCopyPageRequest = {}): Promise<SavedCopyPage> {
  const query = new URLSearchParams({ limit: String(request.limit ?? 50) });
  if (request.cursor) query.set("cursor", request.cursor);
  if (request.search && request.search.trim() !== "") query.set("q", request.search.trim());
  if (request.accountPrefix) query.set("account", request.accountPrefix);
  if (request.total) query.set("total", "1");
  const answer = await localHistoryRequest(`/api/archive?${query.toString()}`);
  const records = requireList<ArchiveRecord>(answer, "records", "saved copies");
  const next = answer["nextCursor"];
  const page: SavedCopyPage = { records, nextCursor: typeof next === "string" ? next : null };
  if (typeof answer["total"] === "number") page.total = answer["total"];
  return page;
}

/** GET `/api/job-logs?limit=…` (default 100) under the history time limit: the job logs alone. */
export async function listJobLogs(limit = 100): Promise<LogEntry[]> {
  const answer = await localHistoryRequest(`/api/job-logs?${new URLSearchParams({ limit: String(limit) }).toString()}`);
  return requireList<LogEntry>(answer, "logs", "job logs");
}

/**
 * POST `/api/job-runs` under the history time limit: stores one finished run and resolves to the
 * service's saved copies and job logs after storing it. The body is written in slices first (a run
 * of many items is a large text), and the time limit counts from the sending.
 */
export async function recordJobRun(run: RecordedRun): Promise<RecordedRunResponse> {
  const body = await slicedJsonBody({
    archiveRecords: run.archiveRecords,
    items: run.items,
    job: run.job,
    logs: run.logs,
    mutatedItems: run.mutatedItems,
    summary: run.summary,
  });
  return localHistoryRequest<RecordedRunResponse>("/api/job-runs", { method: "POST", body });
}
