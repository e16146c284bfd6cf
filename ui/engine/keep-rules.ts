// Keep rules: what a job holds back from its run although the filters select it. A plan asks each
// candidate item why it is kept (by hand, saved, awarded, distinguished, by subreddit, by score, by
// age, an upvote, in that order) and counts
// the answers, so the editor can say "kept: 12 by score, 4 by subreddit, 3 by hand". The age rule
// is relative to the day the plan is built, so a saved preset means the same thing next month.

import { parseTime } from "./dates";
import type { ContentItem, KeepRules } from "./records";

/** Why a rule keeps an item; `replaced` is an item whose text already reads a replacement. */
export type KeepReason =
  "hand" | "saved" | "gilded" | "distinguished" | "subreddit" | "score" | "age" | "upvote" | "replaced";

/** Items held back from a plan, per reason; each item is counted under its first reason only. */
export type KeptCounts = Record<KeepReason, number>;

/** The oldest age a rule takes: 100 years of days. */
export const maximumAgeDays = 36500;

/** A count of zero for every reason. */
export function noneKept(): KeptCounts {
  return {
    hand: 0,
    saved: 0,
    gilded: 0,
    distinguished: 0,
    subreddit: 0,
    score: 0,
    age: 0,
    upvote: 0,
    replaced: 0,
  };
}

/** A subreddit name as rules compare it: trimmed, without a leading `/r/` or `r/`, lower-cased. */
export function subredditKey(name: string): string {
  return name
    .trim()
    .replace(/^\/?r\//i, "")
    .toLowerCase();
}

/** The names of a typed list (commas, spaces or new lines between names), each once, as typed. */
export function parseSubredditList(text: string): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  for (const part of text.split(/[\s,]+/)) {
    const key = subredditKey(part);
    if (key === "" || seen.has(key)) continue;
    seen.add(key);
    names.push(part.trim());
  }
  return names;
}

/** Whether any rule would keep an item. */
export function hasKeepRules(rules: KeepRules | undefined): boolean {
  if (rules === undefined) return false;
  return (
    (rules.includeSubreddits?.length ?? 0) > 0 ||
    (rules.excludeSubreddits?.length ?? 0) > 0 ||
    typeof rules.minScore === "number" ||
    typeof rules.olderThanDays === "number" ||
    (rules.itemIds?.length ?? 0) > 0 ||
    rules.keepSaved === true ||
    rules.keepGilded === true ||
    rules.keepDistinguished === true ||
    rules.keepUpvotes === true
  );
}

/** Whether the item carries an award, from the service's `gilded` count or its `gildings`. */
export function isGilded(item: ContentItem): boolean {
  const raw = item.raw;
  if (raw === undefined) return false;
  if (typeof raw["gilded"] === "number" && raw["gilded"] > 0) return true;
  const gildings = raw["gildings"];
  return typeof gildings === "object" && gildings !== null && Object.values(gildings).some((n) => Number(n) > 0);
}

/** Whether a moderator's (or an admin's) mark distinguishes the item. */
export function isDistinguished(item: ContentItem): boolean {
  const mark = item.raw?.["distinguished"];
  return typeof mark === "string" && mark !== "";
}

/**
 * The fullnames of the things the person saved, from the loaded saved items and from the posts and
 * comments Reddit lists as saved, for "Keep what I saved".
 */
export function savedThings(items: readonly ContentItem[]): Set<string> {
  const saved = new Set<string>();
  for (const item of items) {
    if (item.type === "saved" || item.raw?.["saved"] === true) saved.add(item.remoteId);
  }
  return saved;
}

/**
 * The first instant an item may be written and still be kept by the age rule: 00:00 local time on
 * the day `days` calendar days before the local day of `now`. An item written before it is older
 * than `days` days. Counted in calendar days, so the answer holds for a whole day and across a
 * change of daylight saving time.
 */
export function ageCutoff(days: number, now: number): number {
  const today = new Date(now);
  return new Date(today.getFullYear(), today.getMonth(), today.getDate() - days, 0, 0, 0, 0).getTime();
}

/** Tells why an item is kept, or undefined when the rules let it run; `time` is its read `createdAt`. */
export type KeepTest = (item: ContentItem, time: number) => KeepReason | undefined;

/**
 * The rules prepared once for many items; undefined when no rule keeps anything. `saved` holds the
 * fullnames of what the person saved (see savedThings), read by "Keep what I saved"; the rule
 * holds back the person's own posts and comments, never the saved traces themselves, which only
 * an unsave run visits.
 */
export function keepTest(
  rules: KeepRules | undefined,
  now: number,
  saved: ReadonlySet<string> = new Set(),
): KeepTest | undefined {
  if (rules === undefined || !hasKeepRules(rules)) return undefined;
  const keepSaved = rules.keepSaved === true;
  const keepGilded = rules.keepGilded === true;
  const keepDistinguished = rules.keepDistinguished === true;
  const keepUpvotes = rules.keepUpvotes === true;
  const byHand = new Set(rules.itemIds ?? []);
  const include = new Set((rules.includeSubreddits ?? []).map(subredditKey).filter((key) => key !== ""));
  const exclude = new Set((rules.excludeSubreddits ?? []).map(subredditKey).filter((key) => key !== ""));
  const minScore = typeof rules.minScore === "number" && Number.isFinite(rules.minScore) ? rules.minScore : undefined;
  const cutoff = typeof rules.olderThanDays === "number" ? ageCutoff(rules.olderThanDays, now) : undefined;
  // Loaded lists hold few distinct locations, so each one's answer is worked out once.
  const locationKept = new Map<string, boolean>();
  const keptLocation = (location: string): boolean => {
    let kept = locationKept.get(location);
    if (kept === undefined) {
      const key = subredditKey(location);
      kept = (include.size > 0 && !include.has(key)) || exclude.has(key);
      locationKept.set(location, kept);
    }
    return kept;
  };
  const checksLocation = include.size > 0 || exclude.size > 0;
  return (item, time) => {
    if (byHand.size > 0 && byHand.has(item.id)) return "hand";
    if (keepSaved && item.type !== "saved" && (saved.has(item.remoteId) || item.raw?.["saved"] === true))
      return "saved";
    if (keepGilded && isGilded(item)) return "gilded";
    if (keepDistinguished && isDistinguished(item)) return "distinguished";
    if (checksLocation && keptLocation(item.location)) return "subreddit";
    if (minScore !== undefined && typeof item.score === "number" && item.score >= minScore) return "score";
    // An item whose time cannot be read is never known to be old enough, so it is kept.
    if (cutoff !== undefined && !(time < cutoff)) return "age";
    if (keepUpvotes && item.type === "vote" && item.raw?.["direction"] === "up") return "upvote";
    return undefined;
  };
}

/** `keepTest` for a single item, reading its time; for callers outside the plan. */
export function keptReason(rules: KeepRules | undefined, item: ContentItem, now: number): KeepReason | undefined {
  return keepTest(rules, now)?.(item, parseTime(item.createdAt));
}

/** The rules with an item kept by hand, or released when `kept` is false; other members unchanged. */
export function withKeptItem(rules: KeepRules | undefined, itemId: string, kept: boolean): KeepRules {
  const ids = (rules?.itemIds ?? []).filter((id) => id !== itemId);
  if (kept) ids.push(itemId);
  return { ...rules, itemIds: ids };
}

/** What a typed score became: a number, nothing (empty), or the message to show by the field. */
export interface ParsedField {
  value?: number;
  error?: string;
}

/** A typed minimum score: empty for no rule, else a whole number (negative allowed). */
export function parseMinScore(text: string): ParsedField {
  const trimmed = text.trim();
  if (trimmed === "") return {};
  if (!/^[-+]?\d+$/.test(trimmed)) return { error: "Enter the score as a whole number, such as 10." };
  return { value: Number(trimmed) };
}

/** A typed age in days: empty for no rule, else a whole number from 1 to 100 years. */
export function parseAgeDays(text: string): ParsedField {
  const trimmed = text.trim();
  if (trimmed === "") return {};
  if (!/^\d+$/.test(trimmed)) return { error: "Enter the age as a whole number of days, such as 30." };
  const days = Number(trimmed);
  if (days < 1) return { error: "The age must be at least 1 day." };
  if (days > maximumAgeDays) return { error: "The age can be at most 100 years (36500 days)." };
  return { value: days };
}

/** "kept: 12 by score, 4 by subreddit, 3 by hand", or empty when nothing is kept. */
export function keptSummary(counts: KeptCounts | undefined): string {
  if (counts === undefined) return "";
  const parts: string[] = [];
  const order: [KeepReason, string][] = [
    ["score", "by score"],
    ["subreddit", "by subreddit"],
    ["age", "by age"],
    ["hand", "by hand"],
    ["saved", "saved"],
    ["gilded", "awarded"],
    ["distinguished", "distinguished"],
    ["upvote", "upvotes"],
    ["replaced", "already replaced"],
  ];
  for (const [reason, words] of order) if (counts[reason] > 0) parts.push(`${counts[reason]} ${words}`);
  return parts.length === 0 ? "" : `kept: ${parts.join(", ")}`;
}

/** One row of a list of selected items: an item the run visits, or one held back (`reason`). */
export interface PlanRow {
  item: ContentItem;
  reason?: KeepReason;
}

/**
 * The plan's items and its held-back items as one list, newest first (both lists already are), so
 * held-back rows stand where they would have been and can be ticked again in place.
 */
export function planRows(
  items: readonly ContentItem[],
  heldBack: readonly { item: ContentItem; reason: KeepReason }[],
): PlanRow[] {
  const rows: PlanRow[] = [];
  let next = 0;
  for (const held of heldBack) {
    const heldTime = parseTime(held.item.createdAt);
    while (next < items.length && !(parseTime((items[next] as ContentItem).createdAt) < heldTime)) {
      rows.push({ item: items[next] as ContentItem });
      next += 1;
    }
    rows.push({ item: held.item, reason: held.reason });
  }
  for (; next < items.length; next += 1) rows.push({ item: items[next] as ContentItem });
  return rows;
}
