// Words for the item a run is working on: the bold label of a progress event and the detail line
// under it.
import type { CleanupAction, ContentItem, RunProgress } from "../../../engine/index.ts";
import { itemDateLabel } from "../filter-dates.ts";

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
