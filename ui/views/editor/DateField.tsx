import { CalendarDays } from "../kit/icons.tsx";
import type { ComponentChildren } from "preact";
import { filterDateLabel } from "../state/filter-dates.ts";

export interface DateFieldProps {
  id: string;
  label: string;
  value: string;
  disabled: boolean;
  onOpen: () => void;
  /** The open calendar of this end, shown as a pop-over under the button. */
  children?: ComponentChildren;
}

/** A field label over a button showing one end of the range; pressing it opens its calendar. */
export function DateField({ id, label, value, disabled, onOpen, children }: DateFieldProps) {
  const text = filterDateLabel(value);
  return (
    <div class="field date-field">
      <label class="field-label" for={id}>
        {label}
      </label>
      <button id={id} type="button" class="date-button" disabled={disabled} onClick={onOpen}>
        <span>{text !== "" ? text : "Any time"}</span>
        <CalendarDays size={16} aria-hidden="true" />
      </button>
      {children}
    </div>
  );
}
