// Shapes of the local API service's requests and answers, as far as the interface relies on them.
// Every answer may carry further members; they pass through untouched.

import type { CleanupJob, ContentItem, ServiceAccount } from "../records";
import type { ArchiveRecord, LogEntry, RunSummary } from "../run-records";

/** Rate-limit information for display: for Reddit whatever the service reports of its budget. */
export interface RateLimitState {
  remaining?: number;
  resetAt?: string;
  note?: string;
  [member: string]: unknown;
}

/** A JSON object as the service sends it. */
export type JsonObject = Record<string, unknown>;

/** Request settings of `localApiRequest` and `localHistoryRequest`. */
export interface LocalRequestInit {
  /** HTTP method; GET when absent. */
  method?: string;
  /** The request body, a JSON text (a Blob for one written in slices, as a large run's). */
  body?: string | Blob;
  /** Extra headers; they win over `Content-Type: application/json` on a clash. */
  headers?: Record<string, string>;
  /** Cancels the request; for history requests it replaces the built-in time limit. */
  signal?: AbortSignal;
}

/** `/api/reddit/config`: whether the in-app sign-in window can be used. */
export interface RedditConfig extends JsonObject {
  loginReady?: boolean;
  configured?: boolean;
  /** settings.json is there but cannot be used: its path and what is wrong. */
  settingsProblem?: string;
  /** Where settings.json is read. */
  settingsPath?: string;
  /** Before the first sign-in on a system with no keyring yet: that the system may ask to make one, and why. */
  keyringNote?: string;
}

/** `/api/reddit/status`. */
export interface RedditStatus extends JsonObject {
  connected?: boolean;
  username?: string;
  account?: ServiceAccount;
  rateLimit?: RateLimitState;
}

/** `/api/reddit/items`: every item the service found, and the account they are of. */
export interface RedditItemsResponse extends JsonObject {
  items: ContentItem[];
  account?: ServiceAccount;
  accountId?: string;
}

/** One Discord server as `/api/discord/status` lists it. */
export interface DiscordGuild extends JsonObject {
  id: string;
  name?: string;
}

/** `/api/discord/status`. */
export interface DiscordStatus extends JsonObject {
  account?: ServiceAccount;
  guilds?: DiscordGuild[];
  botTokenConfigured?: boolean;
}

/** `/api/local-browser/status`: whether sign-in through a browser on this computer is possible. */
export interface LocalBrowserStatus extends JsonObject {
  available?: boolean;
}

/** `/api/local-browser/reddit/open-login`. */
export interface BrowserLoginStart extends JsonObject {
  /** "trusted-browser" when the user's own browser was opened. */
  loginMode?: string;
  /** That browser's name. */
  browser?: string;
  /** True when an already open sign-in window was brought back. */
  reused?: boolean;
}

/** `/api/local-browser/reddit/session-status`. */
export interface BrowserSessionStatus extends JsonObject {
  connected?: boolean;
  account?: ServiceAccount;
  username?: string;
}

/** `/api/auth/{provider}/start`: what the sign-in window is opened with. */
export interface SignInStart extends JsonObject {
  provider: string;
  url: string;
  title: string;
  completionPrefixes: string[];
}

/** The body of `/api/job-runs`: one finished run. */
export interface RecordedRun {
  archiveRecords: ArchiveRecord[];
  /** The items the run completed. */
  items: ContentItem[];
  job: CleanupJob;
  logs: LogEntry[];
  /** Changed copies of the items. */
  mutatedItems: ContentItem[];
  summary: RunSummary;
}

/** `/api/job-runs`: the service's stored saved copies and job logs after storing the run. */
export interface RecordedRunResponse extends JsonObject {
  archiveRecords: ArchiveRecord[];
  logs: LogEntry[];
}
