// How run records name an item for a person: its type, where it was written and the start of its
// text ("comment in r/privacy “I moved to a new phone…”"), never its bare id. Pure.

import type { ContentItem } from "./records";
import { isTraceType } from "./records";

/** Characters of the item's text a log line quotes at most. */
const excerptLength = 60;

/**
 * The item's title and body joined by ": " (missing or empty ones left out), every run of
 * whitespace one space, trimmed; of a long text only a start a little longer than `atLeast`
 * characters, so an excerpt of a 10,000-character body does not rewrite all of it. Whenever the
 * answer is `atLeast` characters or shorter, it is the whole text.
 */
export function collapsedItemText(item: Pick<ContentItem, "title" | "body">, atLeast: number): string {
  const parts = [item.title, item.body].filter((part): part is string => typeof part === "string" && part !== "");
  for (let window = atLeast + 64; ; window *= 4) {
    // The parts up to the first one longer than the window, that one cut at the window.
    const pieces: string[] = [];
    let cut = false;
    for (const part of parts) {
      cut = part.length > window;
      pieces.push(cut ? part.slice(0, window) : part);
      if (cut) break;
    }
    const text = pieces.join(": ").replace(/\s+/g, " ").trim();
    // A cut text is the start of the whole one; too short a start (much whitespace) needs more.
    if (!cut || text.length > atLeast) return text;
  }
}

/** The item's title and body joined, whitespace collapsed, cut to `limit` with an ellipsis. */
function shortExcerpt(item: ContentItem, limit: number): string {
  const text = collapsedItemText(item, limit);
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
