// The records the whole interface shares: loaded items, accounts, filters and cleanup jobs, with
// the small derived notions every other engine module uses. Plain values only; nothing here
// performs input or output. Safe to use from any code on the page's single script thread.

/** A service Tidora can clean up. */
export type ServiceName = "reddit" | "discord";

/** The kind of a loaded item the person wrote: Reddit posts and comments, Discord messages. */
export type ContentType = "post" | "comment" | "message";

/**
 * The kinds of trace a person leaves on Reddit besides what they write: a vote (up or down) on a
 * post or comment, a saved post or comment, a hidden post. Each is its own item, keyed
 * `<kind>:<fullname>`; most are on other people's things, so a run only ever undoes the trace
 * (clears the vote, unsaves, unhides) and never edits or deletes the thing itself.
 */
export type TraceType = "vote" | "saved" | "hidden";

/** Every trace kind, in the order the screens list them. */
export const traceTypes: readonly TraceType[] = ["vote", "saved", "hidden"];

/** True for the trace kinds, which "all" never includes. */
export function isTraceType(type: string): type is TraceType {
  return (traceTypes as readonly string[]).includes(type);
}

/** What a cleanup does: save copies only, replace the text, delete, or replace then delete. */
export type CleanupAction = "archive" | "edit" | "delete" | "editDelete";

/** One post, comment or message that the user wrote, as loaded from the local API service. */
export interface ContentItem {
  /** Local key: unique among loaded items; used by plans, saved copies and changed copies. */
  id: string;
  /** The service's own identifier, sent with edit and delete requests. */
  remoteId: string;
  service: ServiceName;
  /** `id` of the account that wrote it; live Reddit items carry `reddit-live:` ids. */
  accountId: string;
  type: ContentType | TraceType;
  title?: string;
  body: string;
  /** Subreddit (Reddit) or channel (Discord). */
  location: string;
  /** ISO-8601 time of writing. */
  createdAt: string;
  score?: number;
  replies?: number;
  /** True once a run deleted the item; a deleted item never matches a filter. */
  deleted?: boolean;
  /** On a changed copy: whether the run that changed it saved a copy first. */
  archived?: boolean;
  /** True once a run replaced its text. */
  edited?: boolean;
  /** The service's own record; for Discord its `channel_id` names the message's channel. */
  raw?: Record<string, unknown>;
}

/** One of the user's accounts on a service. */
export interface ServiceAccount {
  /** Unique; live (signed-in) accounts begin `reddit-live:` or `discord-live:`. */
  id: string;
  service: ServiceName;
  /** Name on the service, without a leading `u/`. */
  username?: string;
  displayName: string;
  /** "connected", "needs-auth" or any other word the service reports; shown unchanged. */
  status: string;
  note?: string;
  /** Copies saved by real runs on this account. */
  archivedCount: number;
  /** Items deleted by real runs on this account. */
  deletedCount: number;
  /** ISO-8601 time of the last real run. */
  lastRunAt?: string;
}

/** Which items a job concerns. */
export interface CleanupFilters {
  service: ServiceName;
  /** Account whose items are meant; empty selects nothing. */
  accountId: string;
  /** `all` is what the person wrote (posts, comments, messages), never their traces. */
  contentType: "all" | ContentType | TraceType;
  /** First local calendar day, YYYY-MM-DD, or empty for no lower bound. */
  from: string;
  /** Last local calendar day, YYYY-MM-DD, or empty for no upper bound. */
  to: string;
  /** Part of the subreddit or channel that must appear. */
  locationIncludes?: string;
  /** One piece of text that must appear in the title or body. */
  keyword?: string;
}

/** One cleanup request. */
export interface CleanupJob {
  /** Names the job's saved copies and records. */
  id: string;
  action: CleanupAction;
  /** Preview: report what would happen, change and save nothing. */
  dryRun: boolean;
  /** Save a copy of each item before changing it. */
  archiveFirst: boolean;
  /** The placeholder written over an item's text by `edit` and `editDelete`. */
  replacementText: string;
  filters: CleanupFilters;
  /** What is kept out of the run although the filters select it; absent keeps nothing. */
  keep?: KeepRules;
  /** Write the replacement text varied slightly per item, for communities that flag identical edits. */
  varyText?: boolean;
  /**
   * A restore: the text to write back over each item, by item id (from its saved copy). The plan is
   * then exactly these items, whatever the filters say, and each gets its own text.
   */
  restoreTexts?: Record<string, string>;
  /**
   * What a Replace + delete job does with posts whose text Reddit never lets anyone replace (link,
   * image, video and gallery posts): "delete" them without a replacement (the default, also when
   * absent), or "leave" them on Reddit.
   */
  unreplaceable?: "delete" | "leave";
}

/**
 * Rules that hold items back from a run although the filters select them. Every member is
 * optional; an absent or empty member keeps nothing.
 */
export interface KeepRules {
  /** When not empty, only items in these subreddits are cleaned (no case, `r/` optional). */
  includeSubreddits?: string[];
  /** Items in these subreddits are kept (no case, `r/` optional). */
  excludeSubreddits?: string[];
  /** Items with a score at or above this are kept. */
  minScore?: number;
  /** Only items older than this many whole local days are cleaned; newer ones are kept. */
  olderThanDays?: number;
  /** Ids of items kept by hand. */
  itemIds?: string[];
  /** Posts and comments the person saved on Reddit are kept. */
  keepSaved?: boolean;
  /** Awarded (gilded) items are kept. */
  keepGilded?: boolean;
  /** Items a moderator's mark distinguishes are kept. */
  keepDistinguished?: boolean;
  /** Upvotes are kept: a vote run clears only the downvotes. */
  keepUpvotes?: boolean;
}

/** The placeholder a fresh job writes, and the one always recognised as already applied. */
export const defaultReplacementText = "Removed by Tidora.";

/** A new job as a fresh start begins with: a preview of replacing text, copies on, no account. */
export function defaultCleanupJob(): CleanupJob {
  return {
    id: "job-local-001",
    action: "edit",
    dryRun: true,
    archiveFirst: true,
    replacementText: defaultReplacementText,
    filters: { service: "reddit", accountId: "", contentType: "all", from: "", to: "" },
  };
}

/** True when the action writes the replacement text (`edit`, `editDelete`). */
export function replacesText(action: CleanupAction): boolean {
  return action === "edit" || action === "editDelete";
}

/** True when the action deletes items (`delete`, `editDelete`). */
export function deletesItem(action: CleanupAction): boolean {
  return action === "delete" || action === "editDelete";
}

/** True when the job saves copies: `archiveFirst` on, or the action is `archive`. */
export function savesCopies(job: Pick<CleanupJob, "action" | "archiveFirst">): boolean {
  return job.archiveFirst || job.action === "archive";
}

/** True when an account is given and it is a signed-in Reddit account (`reddit-live:` id). */
export function isRedditLiveAccount(account?: Pick<ServiceAccount, "id"> | null): boolean {
  return account != null && account.id.startsWith("reddit-live:");
}

/** True when an account is given and it is a signed-in Discord account (`discord-live:` id). */
export function isDiscordLiveAccount(account?: Pick<ServiceAccount, "id"> | null): boolean {
  return account != null && account.id.startsWith("discord-live:");
}
