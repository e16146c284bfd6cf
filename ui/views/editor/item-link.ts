// Where an item lives on Reddit, for the links of the matching list. The service keeps Reddit's
// permalink (a path on reddit.com) in the item's raw record.
import type { ContentItem } from "../../engine/index.ts";

/** The item's address on Reddit, or undefined when the item carries no permalink. */
export function itemLink(item: ContentItem): string | undefined {
  const permalink = item.raw?.["permalink"];
  if (typeof permalink !== "string" || permalink === "") return undefined;
  if (/^https:\/\/([a-z0-9-]+\.)*reddit\.com\//i.test(permalink)) return permalink;
  return permalink.startsWith("/") ? `https://www.reddit.com${permalink}` : undefined;
}
