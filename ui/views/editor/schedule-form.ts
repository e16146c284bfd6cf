// The schedule form of the chosen preset: the values typed, turning them into a schedule, and
// whether the preview on screen is one of that preset, which the first scheduled run needs.
import { signal } from "@preact/signals";
import { dayTextInZone, timingProblems } from "../../engine/index.ts";
import type { CleanupJob, Preset, PresetSchedule, ScheduleTiming } from "../../engine/index.ts";
import { onStoreReset, store } from "../state/store.ts";
import { presetSettings } from "./preset-state.ts";

export interface ScheduleFormValues {
  every: "week" | "days";
  weekday: number;
  days: string;
  time: string;
  /** Empty: the default limit. */
  limit: string;
}

export const defaultFormValues: ScheduleFormValues = { every: "week", weekday: 1, days: "7", time: "09:00", limit: "" };
export const scheduleForm = signal<ScheduleFormValues>(defaultFormValues);
export const scheduleFormError = signal<string | undefined>(undefined);
export const scheduleBusy = signal(false);

onStoreReset(() => {
  scheduleForm.value = defaultFormValues;
  scheduleFormError.value = undefined;
});

/** The form's values for an existing schedule. */
export function formValuesOf(schedule: PresetSchedule): ScheduleFormValues {
  const repeat = schedule.timing.repeat;
  return {
    every: repeat.every,
    weekday: repeat.every === "week" ? repeat.weekday : 1,
    days: repeat.every === "days" ? String(repeat.days) : "7",
    time: schedule.timing.time,
    limit: schedule.limit === undefined ? "" : String(schedule.limit),
  };
}

/** The computer's time zone, which the schedule's time is read in. */
export function localTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
}

/** The timing and limit the form describes, starting today, or the sentences saying what is wrong. */
export function timingFromForm(
  values: ScheduleFormValues,
  now: number,
  timeZone = localTimeZone(),
): { timing: ScheduleTiming; limit?: number } | { problems: string[] } {
  const days = Number(values.days.trim());
  const timing: ScheduleTiming = {
    repeat: values.every === "week" ? { every: "week", weekday: values.weekday } : { every: "days", days },
    time: values.time,
    timeZone,
    startsOn: dayTextInZone(now, timeZone),
  };
  const problems = timingProblems(timing);
  const limitText = values.limit.trim();
  const limit = Number(limitText);
  if (limitText !== "" && (!Number.isInteger(limit) || limit < 1)) {
    problems.push("Give the limit as a whole number of items, or leave it empty for the default.");
  }
  if (problems.length > 0) return { problems };
  return limitText === "" ? { timing } : { timing, limit };
}

// The members of a job that a preset keeps, as one text with the keys in order, so that two jobs
// with the same settings compare equal whatever order their members were written in.
function settingsText(settings: unknown): string {
  return JSON.stringify(settings, (_key, value: unknown) =>
    value && typeof value === "object" && !Array.isArray(value)
      ? Object.fromEntries(Object.entries(value).sort(([a], [b]) => a.localeCompare(b)))
      : value,
  );
}

/** True when `job` carries the preset's settings (its account aside, when the preset names none). */
export function jobIsPreset(job: CleanupJob, preset: Preset): boolean {
  const mine = presetSettings(job);
  const theirs = { ...preset.job, filters: { ...job.filters, ...(preset.job.filters ?? {}) } };
  if (theirs.filters.accountId === "") theirs.filters.accountId = job.filters.accountId;
  return settingsText({ ...mine, ...theirs }) === settingsText(mine);
}

/** The count of the finished preview on screen when it is one of the preset's plan; else undefined. */
export function previewOfPreset(preset: Preset): number | undefined {
  const preview = store.previewRun.value;
  if (preview === undefined || preview.planKey !== store.planKey.value) return undefined;
  return jobIsPreset(store.job.value, preset) ? preview.count : undefined;
}
