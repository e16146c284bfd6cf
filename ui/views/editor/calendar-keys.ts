// The calendar's grid and where its keys move: by day, by week, to the week's ends, by month and,
// with Shift, by year. Moving by month or year keeps the day of the month where it exists, else
// takes the month's last day (31 January, one month on, is 28 or 29 February).

/** The cells of a month's grid: blanks before the 1st (weeks start on Sunday), the days, blanks to a full week. */
export function dayCells(month: Date): (Date | undefined)[] {
  const year = month.getFullYear();
  const index = month.getMonth();
  const leading = new Date(year, index, 1).getDay();
  const days = new Date(year, index + 1, 0).getDate();
  const cells: (Date | undefined)[] = [
    ...Array.from({ length: leading }, () => undefined),
    ...Array.from({ length: days }, (_, day) => new Date(year, index, day + 1)),
  ];
  while (cells.length % 7 !== 0) cells.push(undefined);
  return cells;
}

/** The day of `day`'s date within the month of `month`, or that month's last day. */
export function clampToMonth(day: Date, month: Date): Date {
  const last = new Date(month.getFullYear(), month.getMonth() + 1, 0).getDate();
  return new Date(month.getFullYear(), month.getMonth(), Math.min(day.getDate(), last));
}

function addDays(day: Date, count: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + count);
}

function addMonths(day: Date, count: number): Date {
  return clampToMonth(day, new Date(day.getFullYear(), day.getMonth() + count, 1));
}

/** Where a key moves the focused day, or undefined for a key the grid does not use. */
export function calendarKeyTarget(day: Date, key: string, shift: boolean): Date | undefined {
  switch (key) {
    case "ArrowLeft":
      return addDays(day, -1);
    case "ArrowRight":
      return addDays(day, 1);
    case "ArrowUp":
      return addDays(day, -7);
    case "ArrowDown":
      return addDays(day, 7);
    case "Home":
      return addDays(day, -day.getDay());
    case "End":
      return addDays(day, 6 - day.getDay());
    case "PageUp":
      return addMonths(day, shift ? -12 : -1);
    case "PageDown":
      return addMonths(day, shift ? 12 : 1);
    default:
      return undefined;
  }
}
