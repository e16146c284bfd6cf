import { useSignal } from "@preact/signals";
import { ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight } from "../kit/icons.tsx";
import { useEffect, useMemo, useRef } from "preact/hooks";
import { useDismiss } from "../kit/use-dismiss.ts";
import { calendarKeyTarget, clampToMonth, dayCells } from "./calendar-keys.ts";
import { formatFilterDate, parseFilterDate, sameDay } from "../state/filter-dates.ts";
import { parseTypedDate, typedDateExample } from "./typed-date.ts";

const monthFormat = new Intl.DateTimeFormat("en-US", { month: "long" });
const weekdays = ["S", "M", "T", "W", "T", "F", "S"];

export interface CalendarProps {
  /** The first day of the month shown. */
  month: Date;
  from: string;
  to: string;
  /** The end this calendar edits (YYYY-MM-DD or empty): where the keyboard starts. */
  value: string;
  /** The id of the date button that opened the calendar; focus goes back to it on close. */
  openerId: string;
  onMonth: (month: Date) => void;
  onChoose: (day: Date) => void;
  onClose: () => void;
}

/**
 * The pop-over calendar of one end of the date range. Arrow keys move by day and week, Page Up and
 * Page Down by month (with Shift by year), Home and End to the week's ends; Enter chooses. A date
 * can also be typed. Escape or a press outside closes it, and focus goes back to its button.
 */
export function Calendar({ month, from, to, value, openerId, onMonth, onChoose, onClose }: CalendarProps) {
  const year = month.getFullYear();
  const monthIndex = month.getMonth();
  const fromDay = parseFilterDate(from);
  const toDay = parseFilterDate(to);
  const today = new Date();
  const area = useRef<HTMLDivElement>(null);
  const opener = useMemo(
    () => ({
      get current() {
        return document.getElementById(openerId);
      },
    }),
    [openerId],
  );
  const start = parseFilterDate(value);
  const focusDay = useSignal(
    clampToMonth(start && sameMonth(start, month) ? start : sameMonth(today, month) ? today : month, month),
  );
  const typed = useSignal("");
  const typedWrong = useSignal(false);
  const keyboard = useRef(false);
  useDismiss(true, area, opener, onClose);

  // The day with focus always lies in the month shown; moving the month moves it along.
  const shownFocus = sameMonth(focusDay.value, month) ? focusDay.value : clampToMonth(focusDay.value, month);
  useEffect(() => {
    area.current?.querySelector<HTMLElement>(".calendar-day[tabindex='0']")?.focus();
  }, []);
  useEffect(() => {
    if (keyboard.current) area.current?.querySelector<HTMLElement>(".calendar-day[tabindex='0']")?.focus();
    keyboard.current = false;
  });

  const moveTo = (day: Date) => {
    keyboard.current = true;
    focusDay.value = day;
    if (!sameMonth(day, month)) onMonth(new Date(day.getFullYear(), day.getMonth(), 1));
  };
  const onGridKey = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onChoose(shownFocus);
      return;
    }
    const target = calendarKeyTarget(shownFocus, event.key, event.shiftKey);
    if (!target) return;
    event.preventDefault();
    moveTo(target);
  };
  const onTyped = (event: KeyboardEvent) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    const day = parseTypedDate(typed.value);
    if (!day) {
      typedWrong.value = true;
      return;
    }
    onChoose(day);
  };
  const title = `${monthFormat.format(month)} ${year}`;
  const example = typedDateExample();
  return (
    <div ref={area} class="calendar" role="dialog" aria-label={title}>
      <div class="calendar-head">
        <button
          type="button"
          class="icon-button"
          aria-label="Previous year"
          onClick={() => onMonth(new Date(year - 1, monthIndex, 1))}
        >
          <ChevronsLeft size={16} aria-hidden="true" />
        </button>
        <button
          type="button"
          class="icon-button"
          aria-label="Previous month"
          onClick={() => onMonth(new Date(year, monthIndex - 1, 1))}
        >
          <ChevronLeft size={16} aria-hidden="true" />
        </button>
        <strong class="calendar-title" aria-live="polite">
          {title}
        </strong>
        <button
          type="button"
          class="icon-button"
          aria-label="Next month"
          onClick={() => onMonth(new Date(year, monthIndex + 1, 1))}
        >
          <ChevronRight size={16} aria-hidden="true" />
        </button>
        <button
          type="button"
          class="icon-button"
          aria-label="Next year"
          onClick={() => onMonth(new Date(year + 1, monthIndex, 1))}
        >
          <ChevronsRight size={16} aria-hidden="true" />
        </button>
      </div>
      <div class="calendar-grid" onKeyDown={onGridKey}>
        {weekdays.map((initial, index) => (
          <span key={`w${index}`} class="calendar-weekday" aria-hidden="true">
            {initial}
          </span>
        ))}
        {dayCells(month).map((day, index) => {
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
              tabIndex={sameDay(day, shownFocus) ? 0 : -1}
              aria-pressed={selected}
              aria-current={isToday ? "date" : undefined}
              data-day={formatFilterDate(day)}
              onClick={() => onChoose(day)}
            >
              {day.getDate()}
            </button>
          );
        })}
      </div>
      <label class="calendar-typed">
        <span class="field-label">Type a date</span>
        <input
          type="text"
          inputMode="numeric"
          placeholder={`YYYY-MM-DD or ${example}`}
          value={typed.value}
          aria-invalid={typedWrong.value}
          onInput={(event) => {
            typed.value = event.currentTarget.value;
            typedWrong.value = false;
          }}
          onKeyDown={onTyped}
        />
      </label>
      {typedWrong.value && (
        <p class="calendar-typed-error" role="alert">
          {`Type a date as YYYY-MM-DD or ${example}, then press Enter.`}
        </p>
      )}
    </div>
  );
}

function sameMonth(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth();
}
