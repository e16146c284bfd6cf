// When a schedule is due. A schedule runs a preset every N days or weekly on one weekday, at a
// wall-clock time in a named time zone; the due instants follow that zone's clock across
// daylight-saving changes. A machine that was off over several due times owes one run, not one per
// missed time. Pure functions over instants (milliseconds since 1970 UTC); no clock is read here.

/** How often a schedule repeats: every `days` days from its first day, or weekly on `weekday` (0 = Sunday). */
export type ScheduleRepeat = { every: "days"; days: number } | { every: "week"; weekday: number };

/** The timing part of a schedule. */
export interface ScheduleTiming {
  repeat: ScheduleRepeat;
  /** Wall-clock time, "HH:MM" on the 24-hour clock. */
  time: string;
  /** An IANA time zone name ("Europe/Berlin"), the zone whose clock `time` reads. */
  timeZone: string;
  /** The first calendar day ("YYYY-MM-DD", in `timeZone`) on which the schedule may be due. */
  startsOn: string;
}

/** What is owed at a moment: the one due instant to run now (if any) and the next one after now. */
export interface DueState {
  /** The latest due instant after the last one handled and not after now; absent when nothing is owed. */
  due?: number;
  /** How many due instants passed since the last one handled (more than 1: the machine was off). */
  missed: number;
  /** The first due instant after now. */
  next: number;
}

const dayMs = 86_400_000;
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(timeZone: string): Intl.DateTimeFormat {
  let format = formatters.get(timeZone);
  if (format === undefined) {
    format = new Intl.DateTimeFormat("en-US", {
      timeZone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
    });
    formatters.set(timeZone, format);
  }
  return format;
}

/** The wall clock of `timeZone` at `instant`, as if it were UTC (so its offset is the difference). */
function wallClockAsUtc(instant: number, timeZone: string): number {
  const parts: Record<string, number> = {};
  for (const part of formatterFor(timeZone).formatToParts(new Date(instant))) {
    if (part.type !== "literal") parts[part.type] = Number(part.value);
  }
  return Date.UTC(parts.year!, parts.month! - 1, parts.day!, parts.hour! % 24, parts.minute!, parts.second!);
}

/** The zone's offset from UTC at `instant`, in milliseconds (positive east of Greenwich). */
export function zoneOffsetMs(instant: number, timeZone: string): number {
  const whole = Math.floor(instant / 1000) * 1000;
  return wallClockAsUtc(whole, timeZone) - whole;
}

/** True when `timeZone` is a zone name this machine knows. */
export function isKnownTimeZone(timeZone: string): boolean {
  if (timeZone.trim() === "") return false;
  try {
    formatterFor(timeZone);
    return true;
  } catch {
    return false;
  }
}

const dayPattern = /^(\d{4})-(\d{2})-(\d{2})$/;
const timePattern = /^([01]\d|2[0-3]):([0-5]\d)$/;

/** Days since 1970-01-01 of a "YYYY-MM-DD" calendar day; NaN when it is no such day. */
function dayNumber(day: string): number {
  const match = dayPattern.exec(day);
  if (match === null) return Number.NaN;
  const [year, month, date] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const at = Date.UTC(year, month - 1, date);
  const back = new Date(at);
  if (back.getUTCFullYear() !== year || back.getUTCMonth() !== month - 1 || back.getUTCDate() !== date) {
    return Number.NaN;
  }
  return at / dayMs;
}

/** Minutes after midnight of an "HH:MM" time; NaN when it is no such time. */
function minutesOf(time: string): number {
  const match = timePattern.exec(time);
  return match === null ? Number.NaN : Number(match[1]) * 60 + Number(match[2]);
}

/**
 * The instant at which the clock of `timeZone` reads `minutes` after midnight on calendar day
 * `day` (days since 1970). A time the clock skips (a spring-forward gap) moves on by the gap, so
 * 02:30 on such a night is 03:30; a time the clock shows twice (falling back) is its first showing.
 */
function instantOfWallClock(day: number, minutes: number, timeZone: string): number {
  const wall = day * dayMs + minutes * 60_000;
  const before = zoneOffsetMs(wall - dayMs / 2, timeZone);
  const after = zoneOffsetMs(wall + dayMs / 2, timeZone);
  const fits = [wall - before, wall - after].filter((at) => wallClockAsUtc(at, timeZone) === wall);
  if (fits.length > 0) return Math.min(...fits);
  return wall - before;
}

/** The calendar day (days since 1970) that the clock of `timeZone` shows at `instant`. */
function dayInZone(instant: number, timeZone: string): number {
  return Math.floor(wallClockAsUtc(instant, timeZone) / dayMs);
}

/** Whether the schedule is due on calendar day `day` (days since 1970), ignoring its first day. */
function dueOnDay(timing: ScheduleTiming, day: number, first: number): boolean {
  if (day < first) return false;
  const repeat = timing.repeat;
  if (repeat.every === "days") return (day - first) % repeat.days === 0;
  // 1970-01-01 was a Thursday (4).
  return (((day + 4) % 7) + 7) % 7 === repeat.weekday;
}

/** The reasons a timing cannot be used, each a sentence; empty when it can. */
export function timingProblems(timing: ScheduleTiming): string[] {
  const problems: string[] = [];
  const repeat = timing.repeat;
  if (repeat.every === "days") {
    if (!Number.isInteger(repeat.days) || repeat.days < 1 || repeat.days > 365)
      problems.push("Choose a number of days from 1 to 365.");
  } else if (!Number.isInteger(repeat.weekday) || repeat.weekday < 0 || repeat.weekday > 6) {
    problems.push("Choose a day of the week.");
  }
  if (Number.isNaN(minutesOf(timing.time))) problems.push("Give the time as hours and minutes, such as 07:30.");
  if (!isKnownTimeZone(timing.timeZone)) problems.push(`The time zone \u201c${timing.timeZone}\u201d is not known.`);
  if (Number.isNaN(dayNumber(timing.startsOn))) problems.push("The schedule's first day is not a calendar day.");
  return problems;
}

function checked(timing: ScheduleTiming): { first: number; minutes: number } {
  const problems = timingProblems(timing);
  if (problems.length > 0) throw new Error(problems.join(" "));
  return { first: dayNumber(timing.startsOn), minutes: minutesOf(timing.time) };
}

/** The first due instant strictly after `after`. Throws the timing's problems when it cannot be used. */
export function nextDueAfter(timing: ScheduleTiming, after: number): number {
  const { first, minutes } = checked(timing);
  // A due day's instant lies within a day of its calendar day's midnight, so starting a day early
  // and walking forward finds the first one; a period of at most 365 days bounds the walk.
  for (let day = Math.max(first, dayInZone(after, timing.timeZone) - 1); ; day += 1) {
    if (!dueOnDay(timing, day, first)) continue;
    const at = instantOfWallClock(day, minutes, timing.timeZone);
    if (at > after) return at;
  }
}

/** The latest due instant not after `at`, or undefined when the schedule was not yet due by then. */
export function lastDueAtOrBefore(timing: ScheduleTiming, at: number): number | undefined {
  const { first, minutes } = checked(timing);
  for (let day = dayInZone(at, timing.timeZone) + 1; day >= first; day -= 1) {
    if (!dueOnDay(timing, day, first)) continue;
    const due = instantOfWallClock(day, minutes, timing.timeZone);
    if (due <= at) return due;
  }
  return undefined;
}

/**
 * What the schedule owes at `now`, given the due instant its last run handled (or, before any
 * run, the moment the schedule was set up: dues before it are not owed). However many due times
 * passed while nothing ran, at most one run is owed: the latest of them.
 */
export function dueState(timing: ScheduleTiming, handledUpTo: number, now: number): DueState {
  const next = nextDueAfter(timing, now);
  const latest = lastDueAtOrBefore(timing, now);
  if (latest === undefined || latest <= handledUpTo) return { missed: 0, next };
  let missed = 0;
  for (let at = nextDueAfter(timing, handledUpTo); at <= now && missed < 1000; at = nextDueAfter(timing, at)) {
    missed += 1;
  }
  return { due: latest, missed, next };
}

/** The calendar day ("YYYY-MM-DD") that the clock of `timeZone` shows at `instant`. */
export function dayTextInZone(instant: number, timeZone: string): string {
  return new Date(dayInZone(instant, timeZone) * dayMs).toISOString().slice(0, 10);
}
