// What a run does with the person's traces on Reddit (votes, saved things, hidden posts): the one
// change each kind can take, its words, and which votes Reddit will never let anyone change.
// Pure.

import type { ContentItem, TraceType } from "./records";
import { isTraceType } from "./records";

/** True for a loaded trace: a vote, a saved thing or a hidden post. */
export function isTrace(item: Pick<ContentItem, "type">): boolean {
  return isTraceType(item.type);
}

/** True for a vote on an archived post or comment, which Reddit refuses to change. */
export function isUnchangeableVote(item: ContentItem): boolean {
  return item.type === "vote" && item.raw?.["archived"] === true;
}

/** Why a run leaves an archived vote alone; one sentence for the log and the report. */
export const archivedVoteReason =
  "Reddit does not let anyone change a vote on an archived post or comment, so Tidora left this vote.";

/** The change a trace kind takes, as the screens name it: "Clear votes", "Unsave", "Unhide". */
export const traceActionNames: Record<TraceType, string> = {
  vote: "Clear votes",
  saved: "Unsave",
  hidden: "Unhide",
};

/** The kind's items in a sentence: "votes", "saved items", "hidden posts". */
export const traceNouns: Record<TraceType, { one: string; many: string }> = {
  vote: { one: "vote", many: "votes" },
  saved: { one: "saved item", many: "saved items" },
  hidden: { one: "hidden post", many: "hidden posts" },
};

/** What the thing under a trace is, from the service's `raw.thing`: "post" or "comment". */
export function tracedThing(item: ContentItem): "post" | "comment" {
  return item.raw?.["thing"] === "post" || item.remoteId.startsWith("t3_") ? "post" : "comment";
}

/** A vote's direction, from the service's `raw.direction`. */
export function voteDirection(item: ContentItem): "up" | "down" | undefined {
  const direction = item.raw?.["direction"];
  return direction === "up" || direction === "down" ? direction : undefined;
}

/** The log's words for undoing the trace: "Cleared the upvote on post t3_abc", "Unsaved comment t1_x". */
export function traceDoneWords(item: ContentItem): string {
  const thing = `${tracedThing(item)} ${item.remoteId}`;
  if (item.type === "vote") {
    const direction = voteDirection(item);
    return `Cleared the ${direction === undefined ? "vote" : `${direction}vote`} on ${thing}`;
  }
  return item.type === "saved" ? `Unsaved ${thing}` : `Unhid ${thing}`;
}
