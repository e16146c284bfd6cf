// Filter dates are local calendar days written YYYY-MM-DD. These helpers read, write, compare and
// label them; nothing here reads a date as UTC.

/** The local calendar day as YYYY-MM-DD. */
export function formatFilterDate(day: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
}

/**
 * The local day a YYYY-MM-DD text names, or undefined when a part is missing, zero or not a number
 * (which is not an error: an empty end of the range is no date).
 */
export function parseFilterDate(text: string | undefined): Date | undefined {
  if (text === undefined || text === "") return undefined;
  const [year, month, day] = text.split("-").map((part) => Number(part));
  if (!year || !month || !day) return undefined;
  return new Date(year, month - 1, day);
}

const labelFormat = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

/** "Jun 19, 2026" for a local day. */
export function dayLabel(day: Date): string {
  return labelFormat.format(day);
}

/** "Jun 19, 2026" for a filter date; empty when there is none or it is no date. */
export function filterDateLabel(text: string | undefined): string {
  const day = parseFilterDate(text);
  return day ? dayLabel(day) : "";
}

/**
 * The label of the local calendar day on which an item was written. Items carry an ISO-8601 time
 * (UTC); a plain YYYY-MM-DD is read as that local day. Empty when the value cannot be read.
 */
export function itemDateLabel(createdAt: string | undefined): string {
  if (createdAt === undefined || createdAt === "") return "";
  if (/^\d{4}-\d{2}-\d{2}$/.test(createdAt)) return filterDateLabel(createdAt);
  const time = new Date(createdAt);
  return Number.isNaN(time.getTime()) ? "" : dayLabel(time);
}

/** True when both are the same local calendar day. */
export function sameDay(a: Date | undefined, b: Date | undefined): boolean {
  return a !== undefined && b !== undefined && formatFilterDate(a) === formatFilterDate(b);
}
