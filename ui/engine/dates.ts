// Local calendar days and item times. Filter dates are local calendar days (YYYY-MM-DD) and are
// always read in the computer's time zone, never as UTC.

import type { ContentItem } from "./records";

const dayPattern = /^(\d{4})-(\d{2})-(\d{2})$/;

function localTime(day: string, hours: number, minutes: number, seconds: number): number {
  const match = dayPattern.exec(day);
  if (match === null) return Number.NaN;
  const year = Number(match[1]);
  const month = Number(match[2]) - 1;
  const date = Number(match[3]);
  const instant = new Date(year, month, date, hours, minutes, seconds, 0);
  // A day that does not exist (2024-02-30) must not roll over into the next month.
  if (instant.getFullYear() !== year || instant.getMonth() !== month || instant.getDate() !== date) {
    return Number.NaN;
  }
  return instant.getTime();
}

/**
 * The instant (milliseconds since 1970 UTC) of 00:00:00.000 local time on the given YYYY-MM-DD day.
 * NaN when the text is not such a day; callers treat NaN as "no bound", not as an error.
 */
export function dayStartTime(day: string): number {
  return localTime(day, 0, 0, 0);
}

/**
 * The instant of 23:59:59.000 local time on the given YYYY-MM-DD day. NaN when the text is not
 * such a day.
 */
export function dayEndTime(day: string): number {
  return localTime(day, 23, 59, 59);
}

/** The local calendar day (YYYY-MM-DD) of an instant. */
export function localDayText(instant: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${instant.getFullYear()}-${pad(instant.getMonth() + 1)}-${pad(instant.getDate())}`;
}

// Plans are rebuilt on every keystroke over the same item objects, so the parsed time of each
// item is remembered; the stored text guards against an item object whose `createdAt` changed.
const parsedTimes = new WeakMap<ContentItem, { createdAt: string; time: number }>();

/** The instant of an item's `createdAt`, or NaN when it cannot be read as a time. */
export function itemTime(item: ContentItem): number {
  const cached = parsedTimes.get(item);
  if (cached !== undefined && cached.createdAt === item.createdAt) return cached.time;
  const time = typeof item.createdAt === "string" ? Date.parse(item.createdAt) : Number.NaN;
  parsedTimes.set(item, { createdAt: item.createdAt, time });
  return time;
}
