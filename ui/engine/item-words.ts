// How run records name an item for a person: its type, where it was written and the start of its
// text ("comment in r/privacy “I moved to a new phone…”"), never its bare id. Pure.

import type { ContentItem } from "./records";
import { isTraceType } from "./records";

/** Characters of the item's text a log line quotes at most. */
const excerptLength = 60;

/** The item's title and body joined, whitespace collapsed, cut to `limit` with an ellipsis. */
function shortExcerpt(item: ContentItem, limit: number): string {
  const text = [item.title, item.body]
    .filter((part): part is string => typeof part === "string" && part !== "")
    .join(": ")
    .replace(/\s+/g, " ")
    .trim();
  if (text.length <= limit) return text;
  return `${text.slice(0, limit - 1).trimEnd()}\u2026`;
}

/** "comment in r/privacy “I moved to…”"; without text, "comment in r/privacy". */
export function itemWords(item: ContentItem): string {
  const excerpt = shortExcerpt(item, excerptLength);
  const where = item.location !== "" ? ` in ${item.location}` : "";
  const kind = isTraceType(item.type) ? traceWords(item) : item.type;
  return excerpt === "" ? `${kind}${where}` : `${kind}${where} \u201c${excerpt}\u201d`;
}

// "upvote on a comment", "saved post", "hidden post": what the trace is and what it is on.
function traceWords(item: ContentItem): string {
  const thing = item.raw?.["thing"] === "post" || item.remoteId.startsWith("t3_") ? "post" : "comment";
  if (item.type === "vote") {
    const direction = item.raw?.["direction"];
    return `${direction === "up" || direction === "down" ? `${direction}vote` : "vote"} on a ${thing}`;
  }
  return `${item.type} ${thing}`;
}
