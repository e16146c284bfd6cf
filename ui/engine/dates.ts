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

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12), exact integer arithmetic.
function daysFromCivil(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

const monthDays = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function digits(text: string, start: number, count: number): number {
  let value = 0;
  for (let index = start; index < start + count; index += 1) {
    const code = text.charCodeAt(index) - 48;
    if (code < 0 || code > 9) return -1;
    value = value * 10 + code;
  }
  return value;
}

/**
 * The instant of an ISO-8601 time text, as `Date.parse` reads it, or NaN when it cannot be read.
 * The service's own form (YYYY-MM-DDTHH:MM:SS.sssZ) is read directly, because plans read the time
 * of every loaded item on every keystroke; every other form goes to `Date.parse`.
 */
export function parseTime(text: string): number {
  if (typeof text !== "string") return Number.NaN;
  if (
    text.length === 24 &&
    text.charCodeAt(4) === 45 &&
    text.charCodeAt(7) === 45 &&
    text.charCodeAt(10) === 84 &&
    text.charCodeAt(13) === 58 &&
    text.charCodeAt(16) === 58 &&
    text.charCodeAt(19) === 46 &&
    text.charCodeAt(23) === 90
  ) {
    const year = digits(text, 0, 4);
    const month = digits(text, 5, 2);
    const day = digits(text, 8, 2);
    const hours = digits(text, 11, 2);
    const minutes = digits(text, 14, 2);
    const seconds = digits(text, 17, 2);
    const millis = digits(text, 20, 3);
    const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
    if (
      year >= 0 &&
      month >= 1 &&
      month <= 12 &&
      day >= 1 &&
      day <= (month === 2 && !leap ? 28 : (monthDays[month - 1] as number)) &&
      hours >= 0 &&
      hours <= 23 &&
      minutes >= 0 &&
      minutes <= 59 &&
      seconds >= 0 &&
      seconds <= 59 &&
      millis >= 0
    ) {
      return daysFromCivil(year, month, day) * 86400000 + hours * 3600000 + minutes * 60000 + seconds * 1000 + millis;
    }
  }
  return Date.parse(text);
}

/** The instant of an item's `createdAt`, or NaN when it cannot be read as a time. */
export function itemTime(item: ContentItem): number {
  return parseTime(item.createdAt);
}
