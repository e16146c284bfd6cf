// Display words shared by every screen.
import type { CleanupAction, ServiceAccount, ServiceName } from "../../engine/index.ts";

/** "Reddit" or "Discord". */
export function serviceLabel(service: ServiceName | string): string {
  return service === "discord" ? "Discord" : service === "reddit" ? "Reddit" : service;
}

/** The words for each cleanup action. */
export const actionLabels: Record<CleanupAction, string> = {
  archive: "Save copies",
  edit: "Replace text",
  delete: "Delete",
  editDelete: "Replace + delete",
};

/**
 * What a run did with a saved copy's item, in the screen's words: a trace's undo as what it was,
 * with a vote's direction ("Clear upvote", "Unsave", "Unhide"), else the action's own name. The
 * same words as the service's exports.
 */
export function copyActionLabel(action: CleanupAction, item: { type: string; raw?: Record<string, unknown> }): string {
  if (action !== "archive") {
    if (item.type === "saved") return "Unsave";
    if (item.type === "hidden") return "Unhide";
    if (item.type === "vote") {
      const direction = item.raw?.["direction"];
      return direction === "up" ? "Clear upvote" : direction === "down" ? "Clear downvote" : "Clear vote";
    }
  }
  return actionLabels[action] ?? action;
}

/** How an account is named on screen: "u/name" for Reddit, the display name otherwise. */
export function accountLabel(account: ServiceAccount | undefined): string {
  if (!account) return "No account";
  if (account.service === "reddit") {
    return `u/${account.username !== undefined && account.username !== "" ? account.username : account.displayName}`;
  }
  return account.displayName;
}

/** The count and the noun, singular only for exactly 1 ("0 items", "1 item"). */
export function pluralize(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

/** "3 posts / 1 comment"; only messages for Discord; empty when every count is 0. */
export function typeBreakdown(
  counts: { post: number; comment: number; message: number },
  service?: ServiceName,
): string {
  const parts =
    service === "discord"
      ? [pluralize(counts.message, "message", "messages")].filter(() => counts.message > 0)
      : [
          counts.post > 0 ? pluralize(counts.post, "post", "posts") : "",
          counts.comment > 0 ? pluralize(counts.comment, "comment", "comments") : "",
        ].filter((part) => part !== "");
  return parts.join(" / ");
}

/** A count with thousands separated ("1,088"), the same on every screen. */
export function countText(count: number): string {
  return count.toLocaleString("en-US");
}
