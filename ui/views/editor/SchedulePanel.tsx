import { useEffect } from "preact/hooks";
import type { Preset, PresetSchedule, ScheduleEntry } from "../../engine/index.ts";
import { openRunReport } from "../state/navigation.ts";
import {
  entryOf,
  limitOf,
  loadSchedules,
  momentWords,
  nextRunAt,
  refreshBackgroundTimes,
  removeSchedule,
  runWords,
  scheduleError,
  storeSchedule,
  timingWords,
} from "../state/schedules/schedule-state.ts";
import { store } from "../state/store.ts";
import { locked } from "../state/editor-values.ts";
import { chosenPresetId, presets } from "./preset-state.ts";
import {
  defaultFormValues,
  formValuesOf,
  previewOfPreset,
  scheduleBusy,
  scheduleForm,
  scheduleFormError,
  timingFromForm,
} from "./schedule-form.ts";
import type { ScheduleFormValues } from "./schedule-form.ts";

const weekdayNames = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

async function act(work: () => Promise<void>): Promise<void> {
  scheduleBusy.value = true;
  scheduleFormError.value = undefined;
  try {
    await work();
    await refreshBackgroundTimes();
  } catch (error) {
    scheduleFormError.value = error instanceof Error ? error.message : String(error);
  } finally {
    scheduleBusy.value = false;
  }
}

/** Saves the form as the preset's schedule; with `confirmCount`, the preview on screen confirms it. */
function saveFromForm(preset: Preset, entry: ScheduleEntry | undefined, confirmCount?: number): Promise<void> {
  return act(async () => {
    const now = Date.now();
    const made = timingFromForm(scheduleForm.value, now);
    if ("problems" in made) throw new Error(made.problems.join(" "));
    const accountId = entry?.schedule.accountId ?? store.job.value.filters.accountId;
    if (!accountId.startsWith("reddit-live:")) throw new Error("Sign in and choose the Reddit account first.");
    const confirmed =
      confirmCount !== undefined ? { at: new Date(now).toISOString(), count: confirmCount } : entry?.schedule.confirmed;
    const schedule: PresetSchedule = {
      timing: made.timing,
      accountId,
      enabled: confirmed !== undefined,
      // Due times before a change of the schedule are not owed.
      handledUpTo: new Date(now).toISOString(),
      ...(made.limit !== undefined ? { limit: made.limit } : {}),
      ...(confirmed !== undefined ? { confirmed } : {}),
    };
    await storeSchedule(preset.id, schedule);
  });
}

function setEnabled(preset: Preset, entry: ScheduleEntry, enabled: boolean): Promise<void> {
  return act(async () => {
    await storeSchedule(preset.id, { ...entry.schedule, enabled, handledUpTo: new Date().toISOString() });
  });
}

function field<K extends keyof ScheduleFormValues>(key: K, value: ScheduleFormValues[K]): void {
  scheduleForm.value = { ...scheduleForm.value, [key]: value };
}

/** The chosen preset's schedule: when it runs, its limit, the confirmed preview, its last and next run. */
export function SchedulePanel() {
  const presetId = chosenPresetId.value;
  const preset = presets.value.find((entry) => entry.id === presetId);
  const entry = preset ? entryOf(preset.id) : undefined;
  useEffect(() => {
    void loadSchedules();
  }, []);
  useEffect(() => {
    scheduleForm.value = entry ? formValuesOf(entry.schedule) : defaultFormValues;
    scheduleFormError.value = undefined;
    // Only a change of preset (or its schedule appearing) refills the form.
  }, [presetId, entry === undefined]);
  if (!preset) return null;
  const values = scheduleForm.value;
  const disabled = locked.value || scheduleBusy.value;
  const previewCount = previewOfPreset(preset);
  const last = entry?.runs[0];
  const next = entry ? nextRunAt(entry.schedule, Date.now()) : undefined;
  const error = scheduleFormError.value;
  return (
    <section class="schedule-panel" aria-label="Schedule">
      <div class="keep-head">
        <h2>Schedule</h2>
        {entry && <span class="keep-summary">{timingWords(entry.schedule.timing)}</span>}
      </div>
      <div class="schedule-fields">
        <div class="field">
          <label class="field-label" for="schedule-every">
            Runs
          </label>
          <select
            id="schedule-every"
            value={values.every}
            disabled={disabled}
            onChange={(event) => field("every", event.currentTarget.value === "days" ? "days" : "week")}
          >
            <option value="week">Weekly</option>
            <option value="days">Every few days</option>
          </select>
        </div>
        {values.every === "week" ? (
          <div class="field">
            <label class="field-label" for="schedule-weekday">
              On
            </label>
            <select
              id="schedule-weekday"
              value={String(values.weekday)}
              disabled={disabled}
              onChange={(event) => field("weekday", Number(event.currentTarget.value))}
            >
              {weekdayNames.map((name, day) => (
                <option key={name} value={String(day)}>
                  {name}
                </option>
              ))}
            </select>
          </div>
        ) : (
          <div class="field">
            <label class="field-label" for="schedule-days">
              Every how many days
            </label>
            <input
              id="schedule-days"
              type="number"
              min="1"
              max="365"
              value={values.days}
              disabled={disabled}
              onInput={(event) => field("days", event.currentTarget.value)}
            />
          </div>
        )}
        <div class="field">
          <label class="field-label" for="schedule-time">
            At
          </label>
          <input
            id="schedule-time"
            type="time"
            value={values.time}
            disabled={disabled}
            onInput={(event) => field("time", event.currentTarget.value)}
          />
        </div>
        <div class="field">
          <label class="field-label" for="schedule-limit">
            Ask me first above
          </label>
          <input
            id="schedule-limit"
            type="number"
            min="1"
            placeholder={entry ? `${limitOf(entry).toLocaleString("en-US")} items` : "twice the last run, at least 500"}
            value={values.limit}
            disabled={disabled}
            onInput={(event) => field("limit", event.currentTarget.value)}
          />
        </div>
      </div>
      {entry?.schedule.confirmed ? (
        <p class="muted">
          Preview confirmed on {momentWords(Date.parse(entry.schedule.confirmed.at))} (
          {entry.schedule.confirmed.count.toLocaleString("en-US")} items). Later runs go without asking, and stop to ask
          when they would change more than the limit, when the sign-in has lapsed, or when Reddit refuses several items
          in a row.
        </p>
      ) : previewCount === undefined ? (
        <p class="muted">
          A schedule runs only a plan you have seen: preview this preset first (Preview selected items), then confirm it
          here.
        </p>
      ) : (
        <p class="muted">The preview on screen checked {previewCount.toLocaleString("en-US")} items of this preset.</p>
      )}
      <div class="preset-buttons">
        {previewCount !== undefined && (
          <button
            type="button"
            class="button"
            disabled={disabled}
            onClick={() => void saveFromForm(preset, entry, previewCount)}
          >
            {entry?.schedule.confirmed ? "Confirm this preview again" : "Confirm preview and turn schedule on"}
          </button>
        )}
        {entry && (
          <button
            type="button"
            class="button button-quiet"
            disabled={disabled}
            onClick={() => void saveFromForm(preset, entry)}
          >
            Save schedule
          </button>
        )}
        {entry?.schedule.confirmed && (
          <button
            type="button"
            class="button button-quiet"
            disabled={disabled}
            onClick={() => void setEnabled(preset, entry, !entry.schedule.enabled)}
          >
            {entry.schedule.enabled ? "Turn schedule off" : "Turn schedule on"}
          </button>
        )}
        {entry && (
          <button
            type="button"
            class="button button-quiet"
            disabled={disabled}
            onClick={() => void act(() => removeSchedule(preset.id))}
          >
            Remove schedule
          </button>
        )}
      </div>
      {entry && <ScheduleTimes entry={entry} next={next} />}
      {last === undefined && entry && <span class="muted">No scheduled run yet.</span>}
      {scheduleError.value !== undefined && <span class="muted">{scheduleError.value}</span>}
      {error !== undefined && (
        <span class="field-error" role="alert">
          {error}
        </span>
      )}
    </section>
  );
}

/** "Last run" and "Next run" of a schedule, with the last run's report. */
export function ScheduleTimes({ entry, next }: { entry: ScheduleEntry; next: number | undefined }) {
  const last = entry.runs[0];
  return (
    <dl class="schedule-times">
      {last && (
        <>
          <dt>Last run</dt>
          <dd>
            {momentWords(Date.parse(last.startedAt))}: {runWords(last)}
            {last.runId !== undefined && (
              <>
                {" "}
                <button type="button" class="link-button" onClick={() => openRunReport(last.runId)}>
                  Run report
                </button>
              </>
            )}
          </dd>
        </>
      )}
      <dt>Next run</dt>
      <dd>
        {next !== undefined
          ? momentWords(next)
          : entry.schedule.confirmed
            ? "None: the schedule is off."
            : "None until a preview is confirmed."}
      </dd>
    </dl>
  );
}
