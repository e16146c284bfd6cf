// Choosing a day in the From or To calendar. The two ends are always written together so that the
// range never runs backwards: a choice beyond the other end moves that end to the same day, and a
// choice while the other end is empty sets both.
import { formatFilterDate, parseFilterDate } from "../state/filter-dates.ts";

/** The two ends of the date range, YYYY-MM-DD or empty. */
export interface DateRange {
  from: string;
  to: string;
}

/** Which calendar is open. */
export type RangeEnd = "from" | "to";

/** The range after choosing `day` in the calendar of `end`; days are compared as local calendar days. */
export function chooseRangeDay(range: DateRange, end: RangeEnd, day: Date): DateRange {
  const chosen = formatFilterDate(day);
  const fromDay = parseFilterDate(range.from);
  const toDay = parseFilterDate(range.to);
  const from = fromDay ? formatFilterDate(fromDay) : chosen;
  const to = toDay ? formatFilterDate(toDay) : chosen;
  // YYYY-MM-DD texts compare in calendar order.
  if (end === "from") return { from: chosen, to: chosen > to ? chosen : to };
  return { from: chosen < from ? chosen : from, to: chosen };
}
