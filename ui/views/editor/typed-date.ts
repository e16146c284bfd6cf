// Reading a date the person typed into the calendar: either YYYY-MM-DD or the numeric form of their
// locale (as 19/06/2026 or 6/19/2026), with a two-digit year read as 20YY. Only real calendar days
// count: 2026-02-30 is no date.

type Part = "year" | "month" | "day";

/** The order of year, month and day in the locale's short numeric date. */
function localeOrder(locale?: string): Part[] {
  const parts = new Intl.DateTimeFormat(locale, { year: "numeric", month: "numeric", day: "numeric" }).formatToParts(
    new Date(2026, 5, 19),
  );
  const order = parts
    .map((part) => part.type)
    .filter((type): type is Part => type === "year" || type === "month" || type === "day");
  return order.length === 3 ? order : ["month", "day", "year"];
}

/** The locale's numeric form of 19 June 2026, shown as an example beside the typed field. */
export function typedDateExample(locale?: string): string {
  return new Intl.DateTimeFormat(locale, { year: "numeric", month: "numeric", day: "numeric" }).format(
    new Date(2026, 5, 19),
  );
}

function realDay(year: number, month: number, day: number): Date | undefined {
  if (!Number.isInteger(year) || !Number.isInteger(month) || !Number.isInteger(day)) return undefined;
  if (year < 1000 || month < 1 || month > 12 || day < 1) return undefined;
  const date = new Date(year, month - 1, day);
  return date.getMonth() === month - 1 && date.getDate() === day ? date : undefined;
}

/** The local day the text names, or undefined when it names none. */
export function parseTypedDate(text: string, locale?: string): Date | undefined {
  const trimmed = text.trim();
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(trimmed);
  if (iso) return realDay(Number(iso[1]), Number(iso[2]), Number(iso[3]));
  const numbers = trimmed.split(/[^\d]+/).filter((part) => part !== "");
  if (numbers.length !== 3 || !/^\d/.test(trimmed) || !/\d\.?$/.test(trimmed)) return undefined;
  const value: Record<Part, number> = { year: 0, month: 0, day: 0 };
  localeOrder(locale).forEach((part, index) => (value[part] = Number(numbers[index])));
  const year = numbers[localeOrder(locale).indexOf("year")]?.length === 2 ? 2000 + value.year : value.year;
  return realDay(year, value.month, value.day);
}
