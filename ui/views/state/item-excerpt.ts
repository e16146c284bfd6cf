// A short single-line excerpt of an item for lists: title and body joined, whitespace collapsed.
import { collapsedItemText } from "../../engine/index.ts";
import type { ContentItem } from "../../engine/index.ts";

/**
 * The item's title and body joined by ": " (missing or empty ones left out), every run of
 * whitespace one space, trimmed; longer than `limit` it is cut to `limit - 3` characters plus "...".
 * Empty without an item.
 */
export function itemExcerpt(item: Pick<ContentItem, "title" | "body"> | undefined, limit = 170): string {
  if (!item) return "";
  const text = collapsedItemText(item, limit);
  if (text.length <= limit) return text;
  return `${text.slice(0, Math.max(0, limit - 3)).trimEnd()}...`;
}
