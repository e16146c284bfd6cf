// The summary a person reads before a live run, in a few seconds: how many items of which type, the
// largest subreddits, what the keep rules hold back and by which rule, what is skipped or cannot be
// replaced and why, and how long the run takes at Reddit's budget. Worked out in one pass over the
// plan's items when the run is asked for, never per keystroke.
import { isPlaceholderText, savesCopies, unreplaceableNoun, unreplaceableTotal } from "../../engine/index.ts";
import type { CleanupPlan, ContentItem, KeepRules } from "../../engine/index.ts";
import { countText, pluralize, typeBreakdown } from "../state/labels.ts";

/** Reddit lets an app send this many requests in each window of `REDDIT_WINDOW_SECONDS`. */
export const REDDIT_REQUESTS_PER_WINDOW = 1000;
export const REDDIT_WINDOW_SECONDS = 600;
/** "under a minute", "18 min", "3 h 5 min". */
function spanText(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 1) return "under a minute";
  if (minutes < 60) return `${minutes} min`;
  const rest = minutes % 60;
  return rest === 0 ? `${Math.floor(minutes / 60)} h` : `${Math.floor(minutes / 60)} h ${rest} min`;
}

/** Subreddits the summary names; the rest are counted together. */
const NAMED_SUBREDDITS = 3;

export interface RunSummaryLines {
  /** "1,089 items: 131 posts / 958 comments". */
  what: string;
  /** "Most in r/privacy (412), r/linux (201), r/pics (98), and 378 in 41 other subreddits." */
  where: string;
  /** What the keep rules hold back, rule by rule; empty when nothing is kept. */
  kept: string[];
  /** What is skipped or cannot be replaced, and why. */
  apart: string[];
  /** "About 18 min at Reddit's budget of 1,000 requests per 10 minutes (1,817 requests)." */
  time: string;
}

function keptLines(plan: CleanupPlan, keep: KeepRules | undefined): string[] {
  const kept = plan.kept;
  if (kept === undefined) return [];
  const lines: string[] = [];
  const items = (n: number) => pluralize(n, "item", "items");
  if (kept.subreddit > 0) {
    const only = keep?.includeSubreddits ?? [];
    const never = keep?.excludeSubreddits ?? [];
    const rule = [
      only.length > 0 ? `only ${only.join(", ")} are cleaned` : "",
      never.length > 0 ? `${never.join(", ")} are kept` : "",
    ]
      .filter((part) => part !== "")
      .join("; ");
    lines.push(`${items(kept.subreddit)} kept by subreddit (${rule}).`);
  }
  if (kept.score > 0) lines.push(`${items(kept.score)} kept by score (${keep?.minScore ?? "?"} or more).`);
  if (kept.age > 0) lines.push(`${items(kept.age)} kept by age (newer than ${keep?.olderThanDays ?? "?"} days).`);
  if (kept.hand > 0) lines.push(`${items(kept.hand)} kept by hand.`);
  if (kept.replaced > 0) lines.push(`${items(kept.replaced)} left alone: their text already reads the replacement.`);
  return lines;
}

/** The summary of a live run of `plan`. */
export function runSummary(plan: CleanupPlan): RunSummaryLines {
  const { job, items } = plan;
  const bySubreddit = new Map<string, number>();
  let placeholders = 0;
  const resumes = job.action === "editDelete";
  for (const item of items as readonly ContentItem[]) {
    bySubreddit.set(item.location, (bySubreddit.get(item.location) ?? 0) + 1);
    if (resumes && isPlaceholderText(item.body, job.replacementText)) placeholders += 1;
  }
  const total = items.length;
  // As the editor's breakdown, with the thousands separated like every count of the summary.
  const breakdown = typeBreakdown(plan.typeCounts ?? { post: 0, comment: 0, message: 0 }, job.filters.service).replace(
    /\d{4,}/g,
    (digits) => countText(Number(digits)),
  );
  const what = `${countText(total)} ${total === 1 ? "item" : "items"}${breakdown !== "" ? `: ${breakdown}` : ""}`;

  const ranked = [...bySubreddit.entries()].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  const named = ranked.slice(0, NAMED_SUBREDDITS).map(([name, count]) => `${name} (${countText(count)})`);
  const rest = ranked.slice(NAMED_SUBREDDITS);
  const restCount = rest.reduce((sum, [, count]) => sum + count, 0);
  const where =
    ranked.length === 0
      ? ""
      : ranked.length === 1
        ? `All in ${named[0]}.`
        : `Most in ${named.join(", ")}${rest.length > 0 ? `, and ${countText(restCount)} in ${pluralize(rest.length, "other subreddit", "other subreddits")}` : ""}.`;

  const apart: string[] = [];
  const unreplaceable = plan.unreplaceable;
  const cannot = unreplaceable ? unreplaceableTotal(unreplaceable) : 0;
  if (cannot > 0 && unreplaceable) {
    const noun = unreplaceableNoun(unreplaceable, cannot);
    const whatHappens =
      job.action === "edit"
        ? "they are left as they are and counted as cannot be replaced"
        : job.unreplaceable === "leave"
          ? "they are left on Reddit"
          : "they will be deleted without a replacement";
    apart.push(`${countText(cannot)} ${noun} cannot be replaced (Reddit never lets anyone edit them); ${whatHappens}.`);
  }
  if (placeholders > 0) {
    apart.push(
      `${countText(placeholders)} already ${placeholders === 1 ? "reads" : "read"} the replacement, so ${placeholders === 1 ? "it is" : "they are"} only deleted.`,
    );
  }

  // Saved copies stay on this computer; only the changes are requests to Reddit.
  const unchanged = job.action === "edit" ? cannot : 0;
  const copies = savesCopies(job) ? total - unchanged : 0;
  const requests = Math.max(0, plan.estimatedApiCalls - copies);
  const seconds = (requests * REDDIT_WINDOW_SECONDS) / REDDIT_REQUESTS_PER_WINDOW;
  const time =
    requests === 0
      ? "No requests to Reddit."
      : `About ${spanText(seconds)} at Reddit's budget of ${countText(REDDIT_REQUESTS_PER_WINDOW)} requests per ${REDDIT_WINDOW_SECONDS / 60} minutes (${countText(requests)} ${requests === 1 ? "request" : "requests"}).`;

  return { what, where, kept: keptLines(plan, job.keep), apart, time };
}
