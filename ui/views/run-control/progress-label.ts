// Words for the item a run is working on: the bold label of a progress event, the detail line
// under it and a short excerpt of the item's text.
import type { CleanupAction, ContentItem, RunProgress } from "../../engine/index.ts";

const shortMonths = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/**
 * What the run is doing with an item, as the status line and the current-item list show it
 * ("Replacing comment...", "Finished post"). The noun is the item's type, else the event's.
 */
export function progressLabel(
  event: RunProgress,
  item: ContentItem | undefined,
  action: CleanupAction,
  dryRun: boolean,
): string {
  const noun = item?.type || event.itemType || "item";
  switch (event.phase) {
    case "archive":
      return `Saving ${noun} copy...`;
    case "skip":
      return `Skipped ${noun}`;
    case "finish":
      return dryRun ? `Checked ${noun}` : `Finished ${noun}`;
  }
  if (dryRun) return `Checking ${noun}...`;
  switch (action) {
    case "edit":
      return `Replacing ${noun}...`;
    case "delete":
      return `Deleting ${noun}...`;
    case "editDelete":
      return event.message.toLowerCase().startsWith("deleting") ? `Deleting ${noun}...` : `Replacing ${noun}...`;
    default:
      return `Processing ${noun}...`;
  }
}

/**
 * The local calendar day of an item's time in the short English form ("Jun 19, 2026"); empty when
 * the time cannot be read. Items carry full ISO-8601 times, so the day is taken in local time.
 */
export function itemDateLabel(createdAt: string | undefined): string {
  if (typeof createdAt !== "string" || createdAt === "") return "";
  const plain = /^(\d{4})-(\d{2})-(\d{2})$/.exec(createdAt);
  const date = plain
    ? new Date(Number(plain[1]), Number(plain[2]) - 1, Number(plain[3]))
    : new Date(createdAt);
  if (Number.isNaN(date.getTime())) return "";
  return `${shortMonths[date.getMonth()]} ${date.getDate()}, ${date.getFullYear()}`;
}

/** "r/privacy | Jun 19, 2026 | 12 score | 3 replies", or "Waiting for item details" without an item. */
export function itemMetaLine(item: ContentItem | undefined): string {
  if (!item) return "Waiting for item details";
  const parts = [
    item.location,
    itemDateLabel(item.createdAt),
    typeof item.score === "number" ? `${item.score} score` : "",
    typeof item.replies === "number" ? `${item.replies} replies` : "",
  ];
  return parts.filter((part) => typeof part === "string" && part !== "").join(" | ");
}

/** The item's title and text on one line, cut with "..." to at most `limit` characters. */
export function itemExcerpt(item: ContentItem | undefined, limit = 170): string {
  if (!item) return "";
  const text = [item.title, item.body]
    .filter((part): part is string => typeof part === "string" && part !== "")
    .join(": ")
    .replace(/\s+/g, " ")
    .trim();
  if (text.length <= limit) return text;
  return `${text.slice(0, limit - 3).trimEnd()}...`;
}
