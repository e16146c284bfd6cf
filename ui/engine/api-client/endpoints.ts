// One call per endpoint of the local API service. Each is one request; the three history calls
// run under the history time limit. Answers pass through with every member the service sent.

import { filterItems } from "../filters";
import type { CleanupFilters, ContentItem } from "../records";
import type { ArchiveRecord, LogEntry } from "../run-records";
import { localApiRequest, localHistoryRequest } from "./request";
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

/**
 * GET `/api/reddit/items` (`limit` 100, `pages` 10, `type`; a `message` filter asks for `all`).
 * Resolves to the answer with `items` filtered by the caller's filters for the account the answer
 * names (its `account.id`, else `accountId`, else the filters' own). Throws when the answer has no
 * `items` list. No time limit: loading a long history may take a while.
 */
export async function fetchRedditItems(filters: CleanupFilters): Promise<RedditItemsResponse> {
  const type = filters.contentType === "message" ? "all" : filters.contentType;
  const query = new URLSearchParams({ limit: "100", pages: "10", type });
  const answer = await localApiRequest<RedditItemsResponse>(`/api/reddit/items?${query.toString()}`);
  const items = requireList<ContentItem>(answer, "items", "items");
  const accountId = answer.account?.id || answer.accountId || filters.accountId;
  return { ...answer, items: filterItems(items, { ...filters, accountId }) };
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
 * service's saved copies and job logs after storing it.
 */
export function recordJobRun(run: RecordedRun): Promise<RecordedRunResponse> {
  const body = {
    archiveRecords: run.archiveRecords,
    items: run.items,
    job: run.job,
    logs: run.logs,
    mutatedItems: run.mutatedItems,
    summary: run.summary,
  };
  return localHistoryRequest<RecordedRunResponse>("/api/job-runs", post(body));
}
