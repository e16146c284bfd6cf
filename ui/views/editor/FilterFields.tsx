import { computed } from "@preact/signals";
import type { Signal } from "@preact/signals";
import { SlidersHorizontal } from "../kit/icons.tsx";
import { accountLabel } from "../state/labels.ts";
import { store } from "../state/store.ts";
import { Calendar } from "./Calendar.tsx";
import { DateField } from "./DateField.tsx";
import { locked } from "../state/editor-values.ts";
import { parseFilterDate } from "../state/filter-dates.ts";
import {
  filterAccountId,
  filterContentType,
  filterFrom,
  filterKeyword,
  filterLocation,
  filterService,
  filterTo,
} from "../state/job-fields.ts";
import { chooseRangeDay } from "./range-choice.ts";
import { traceCounts, traceOptionWords, traceTypes } from "../state/traces.ts";
import { countText } from "../state/labels.ts";
import type { RangeEnd } from "./range-choice.ts";
import { updateFilters } from "./update-job.ts";

/** How many filters of the second row are set: a subreddit and a keyword count once each. */
export function activeMoreFilters(filters: {
  locationIncludes?: string | undefined;
  keyword?: string | undefined;
}): number {
  return [filters.locationIncludes, filters.keyword].filter((text) => (text ?? "").trim() !== "").length;
}

const moreFiltersSet = computed(() =>
  activeMoreFilters({ locationIncludes: filterLocation.value, keyword: filterKeyword.value }),
);

export interface FilterFieldsProps {
  moreOpen: Signal<boolean>;
  openCalendar: Signal<RangeEnd | undefined>;
  calendarMonth: Signal<Date>;
}

/** The form's rows of fields: service, account, content type, the date range and "More filters". */
export function FilterFields({ moreOpen, openCalendar, calendarMonth }: FilterFieldsProps) {
  const service = filterService.value;
  const accountId = filterAccountId.value;
  const filters = { from: filterFrom.value, to: filterTo.value };
  const disabled = locked.value;
  const accounts = store.accounts.value.filter((account) => account.service === service);

  const open = (end: RangeEnd) => {
    if (openCalendar.value === end) {
      openCalendar.value = undefined;
      return;
    }
    const day = parseFilterDate(filters[end]);
    if (day) calendarMonth.value = new Date(day.getFullYear(), day.getMonth(), 1);
    openCalendar.value = end;
  };
  const choose = (day: Date) => {
    const end = openCalendar.value;
    if (!end) return;
    updateFilters(chooseRangeDay({ from: filters.from, to: filters.to }, end, day));
    openCalendar.value = undefined;
    // Focus stays where the person was: on the date button of the end just chosen.
    document.getElementById(`filter-${end}`)?.focus();
  };
  // Filters hidden in the collapsed second row still apply; the button says how many.
  const hiddenActive = moreOpen.value ? 0 : moreFiltersSet.value;

  return (
    <>
      <div class="field-row">
        <div class="field">
          <label class="field-label" for="filter-service">
            Service
          </label>
          <select id="filter-service" value={service} disabled={disabled}>
            <option value="reddit">Reddit</option>
          </select>
        </div>
        <div class="field">
          <label class="field-label" for="filter-account">
            Account
          </label>
          <select
            id="filter-account"
            value={accounts.length > 0 ? accountId : ""}
            disabled={disabled}
            onChange={(event) => updateFilters({ accountId: event.currentTarget.value })}
          >
            {accounts.length === 0 ? (
              <option value="">Connect an account first</option>
            ) : (
              accounts.map((account) => (
                <option key={account.id} value={account.id}>
                  {accountLabel(account)}
                </option>
              ))
            )}
          </select>
        </div>
        <div class="field">
          <label class="field-label" for="filter-type">
            What to include
          </label>
          <select
            id="filter-type"
            value={filterContentType.value}
            disabled={disabled}
            onChange={(event) =>
              updateFilters({ contentType: event.currentTarget.value as typeof filterContentType.value })
            }
          >
            <option value="all">All content</option>
            <option value="post">Posts</option>
            <option value="comment">Comments</option>
            {/* The person's traces on Reddit, each kind on its own: "All content" never takes them. */}
            {traceTypes.map((kind) => (
              <option key={kind} value={kind}>
                {`${traceOptionWords[kind]} (${countText(traceCounts.value[kind])})`}
              </option>
            ))}
          </select>
        </div>
        <div class="date-fields">
          {(["from", "to"] as const).map((end) => (
            <DateField
              key={end}
              id={`filter-${end}`}
              label={end === "from" ? "From" : "To"}
              value={filters[end]}
              disabled={disabled}
              onOpen={() => open(end)}
            >
              {openCalendar.value === end && (
                <Calendar
                  month={calendarMonth.value}
                  from={filters.from}
                  to={filters.to}
                  value={filters[end]}
                  openerId={`filter-${end}`}
                  onMonth={(month) => (calendarMonth.value = month)}
                  onChoose={choose}
                  onClose={() => (openCalendar.value = undefined)}
                />
              )}
            </DateField>
          ))}
          <div class="field-actions">
            {(filters.from !== "" || filters.to !== "") && (
              <button
                type="button"
                class="button button-quiet"
                aria-label="Clear date filters"
                disabled={disabled}
                onClick={() => updateFilters({ from: "", to: "" })}
              >
                All time
              </button>
            )}
            <button
              type="button"
              class={moreOpen.value ? "button button-quiet active" : "button button-quiet"}
              aria-expanded={moreOpen.value}
              onClick={() => (moreOpen.value = !moreOpen.value)}
            >
              <SlidersHorizontal size={16} aria-hidden="true" />
              {hiddenActive > 0 ? `More filters \u00b7 ${hiddenActive}` : "More filters"}
            </button>
          </div>
        </div>
      </div>
      {moreOpen.value && <MoreFilters disabled={disabled} reddit={service === "reddit"} />}
    </>
  );
}

// The second row. The fields show the job's texts through their signals, so typing re-renders
// neither this row nor the form around it.
function MoreFilters({ disabled, reddit }: { disabled: boolean; reddit: boolean }) {
  return (
    <div class="field-row field-row-more">
      <div class="field">
        <label class="field-label" for="filter-location">
          {reddit ? "Subreddit" : "Location"}
        </label>
        <input
          id="filter-location"
          type="text"
          placeholder={reddit ? "r/privacy" : "general"}
          value={filterLocation}
          disabled={disabled}
          onInput={(event) => updateFilters({ locationIncludes: event.currentTarget.value })}
        />
      </div>
      <div class="field">
        <label class="field-label" for="filter-keyword">
          Keyword
        </label>
        <input
          id="filter-keyword"
          type="text"
          placeholder="personal, client, phone..."
          value={filterKeyword}
          disabled={disabled}
          onInput={(event) => updateFilters({ keyword: event.currentTarget.value })}
        />
      </div>
    </div>
  );
}
