import { ChevronLeft, ChevronRight } from "lucide-preact";
import { parseFilterDate, sameDay } from "./filter-dates.ts";

const monthFormat = new Intl.DateTimeFormat("en-US", { month: "long" });
const weekdays = ["S", "M", "T", "W", "T", "F", "S"];

export interface CalendarProps {
  /** The first day of the month shown. */
  month: Date;
  from: string;
  to: string;
  onMonth: (month: Date) => void;
  onChoose: (day: Date) => void;
  onClose: () => void;
}

/** The pop-over calendar of one end of the date range, with a full-window backdrop that closes it. */
export function Calendar({ month, from, to, onMonth, onChoose, onClose }: CalendarProps) {
  const year = month.getFullYear();
  const monthIndex = month.getMonth();
  const leading = new Date(year, monthIndex, 1).getDay();
  const days = new Date(year, monthIndex + 1, 0).getDate();
  const cells: (Date | undefined)[] = [
    ...Array.from({ length: leading }, () => undefined),
    ...Array.from({ length: days }, (_, index) => new Date(year, monthIndex, index + 1)),
  ];
  while (cells.length % 7 !== 0) cells.push(undefined);
  const fromDay = parseFilterDate(from);
  const toDay = parseFilterDate(to);
  const today = new Date();
  return (
    <>
      <button type="button" class="calendar-backdrop" aria-label="Close calendar" onClick={onClose} />
      <div class="calendar" role="dialog" aria-label={`${monthFormat.format(month)} ${year}`}>
        <div class="calendar-head">
          <button type="button" class="icon-button" aria-label="Previous month" onClick={() => onMonth(new Date(year, monthIndex - 1, 1))}>
            <ChevronLeft size={16} aria-hidden="true" />
          </button>
          <strong>{`${monthFormat.format(month)} ${year}`}</strong>
          <button type="button" class="icon-button" aria-label="Next month" onClick={() => onMonth(new Date(year, monthIndex + 1, 1))}>
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>
        <div class="calendar-grid">
          {weekdays.map((initial, index) => (
            <span key={`w${index}`} class="calendar-weekday" aria-hidden="true">
              {initial}
            </span>
          ))}
          {cells.map((day, index) => {
            if (!day) return <span key={`b${index}`} class="calendar-blank" />;
            const selected = sameDay(day, fromDay) || sameDay(day, toDay);
            const inRange = fromDay !== undefined && toDay !== undefined && day > fromDay && day < toDay && !selected;
            const isToday = sameDay(day, today);
            const classes = ["calendar-day", selected && "selected", inRange && "in-range", isToday && "today"];
            return (
              <button
                key={`d${index}`}
                type="button"
                class={classes.filter(Boolean).join(" ")}
                aria-pressed={selected}
                aria-current={isToday ? "date" : undefined}
                onClick={() => onChoose(day)}
              >
                {day.getDate()}
              </button>
            );
          })}
        </div>
      </div>
    </>
  );
}
