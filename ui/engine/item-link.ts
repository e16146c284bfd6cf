// The address of an item on its service, for "open on Reddit" links; the service's exports use the
// same rule.

import type { ContentItem } from "./records";

/** The item's address on Reddit: its permalink, else one made from its ids; empty when unknown. */
export function itemLink(item: Pick<ContentItem, "service" | "remoteId" | "raw">): string {
  if (item.service !== "reddit") return "";
  const permalink = item.raw?.["permalink"];
  if (typeof permalink === "string" && permalink.startsWith("/")) return `https://www.reddit.com${permalink}`;
  const id = item.remoteId;
  if (id.startsWith("t3_")) return `https://www.reddit.com/comments/${id.slice(3)}/`;
  const post = item.raw?.["link_id"];
  if (id.startsWith("t1_") && typeof post === "string" && post.startsWith("t3_")) {
    return `https://www.reddit.com/comments/${post.slice(3)}/_/${id.slice(3)}/`;
  }
  return "";
}
