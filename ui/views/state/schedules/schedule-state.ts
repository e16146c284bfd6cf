// The schedules as the page holds them: every preset's schedule with its latest run records, read
// from the service, and the start with no window. Words for a schedule's timing and its runs live
// here too, shared by Home and the preset's schedule panel.
import { signal } from "@preact/signals";
import {
  deleteSchedule,
  dueState,
  listSchedules,
  saveSchedule,
  scheduledRunLimit,
  setBackgroundStart,
} from "../../../engine/index.ts";
import type {
  BackgroundStartState,
  PresetSchedule,
  ScheduleEntry,
  ScheduleRunRecord,
  ScheduleTiming,
} from "../../../engine/index.ts";
import { onStoreReset } from "../store.ts";

export const scheduleEntries = signal<ScheduleEntry[]>([]);
export const backgroundStart = signal<BackgroundStartState | undefined>(undefined);
/** Why the schedules could not be read, shown quietly where they are. */
export const scheduleError = signal<string | undefined>(undefined);
/** Why the start with no window could not be turned on or off. */
export const backgroundError = signal<string | undefined>(undefined);

onStoreReset(() => {
  scheduleEntries.value = [];
  backgroundStart.value = undefined;
  scheduleError.value = undefined;
  backgroundError.value = undefined;
});

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Reads the schedules from the service; a failure keeps the list and says why. */
export async function loadSchedules(): Promise<void> {
  try {
    const answer = await listSchedules();
    scheduleEntries.value = answer.schedules;
    backgroundStart.value = answer.background;
    scheduleError.value = undefined;
  } catch (error) {
    scheduleError.value = `Schedules could not be read: ${messageOf(error)}`;
  }
}

/** Puts an entry the service answered in the place of the one of its preset. */
export function keepEntry(entry: ScheduleEntry): void {
  const others = scheduleEntries.value.filter((item) => item.presetId !== entry.presetId);
  scheduleEntries.value = [...others, entry].sort((a, b) =>
    a.presetId.localeCompare(b.presetId, "en", { numeric: true }),
  );
}

/** Saves a preset's schedule and keeps the answer; throws the service's message. */
export async function storeSchedule(presetId: string, schedule: PresetSchedule): Promise<ScheduleEntry> {
  const entry = await saveSchedule(presetId, schedule);
  keepEntry(entry);
  return entry;
}

/** Removes a preset's schedule. */
export async function removeSchedule(presetId: string): Promise<void> {
  await deleteSchedule(presetId);
  scheduleEntries.value = scheduleEntries.value.filter((item) => item.presetId !== presetId);
}

/** The schedule of a preset, if it has one. */
export function entryOf(presetId: string): ScheduleEntry | undefined {
  return scheduleEntries.value.find((entry) => entry.presetId === presetId);
}

/** When the schedule runs next, or undefined when it runs nothing (off, or its preview not confirmed). */
export function nextRunAt(schedule: PresetSchedule, now: number): number | undefined {
  if (!schedule.enabled || schedule.confirmed === undefined) return undefined;
  try {
    const owed = dueState(schedule.timing, Date.parse(schedule.handledUpTo), now);
    return owed.due ?? owed.next;
  } catch {
    return undefined;
  }
}

/** The limit a scheduled run of `entry` keeps: the person's, else twice its last run's count (at least 500). */
export function limitOf(entry: ScheduleEntry): number {
  const last = entry.runs.find((run) => run.state === "done" || run.state === "nothingMatched");
  return scheduledRunLimit(last?.matched ?? entry.schedule.confirmed?.count, entry.schedule.limit);
}

/** The next due times of every schedule that runs, for the timer of the start with no window. */
export function upcomingDueTimes(now: number): string[] {
  return scheduleEntries.value
    .map((entry) => nextRunAt(entry.schedule, now))
    .filter((at): at is number => at !== undefined)
    .sort((a, b) => a - b)
    .map((at) => new Date(Math.max(at, now + 60_000)).toISOString());
}

/** Turns the start with no window on or off, with the due times it starts at. */
export async function chooseBackgroundStart(enabled: boolean, now = Date.now()): Promise<void> {
  try {
    backgroundStart.value = await setBackgroundStart(enabled, upcomingDueTimes(now));
    backgroundError.value = undefined;
  } catch (error) {
    backgroundError.value = messageOf(error);
  }
}

/** Tells the timer of the start with no window the new due times, when that start is on. */
export async function refreshBackgroundTimes(now = Date.now()): Promise<void> {
  if (backgroundStart.value?.enabled !== true) return;
  await chooseBackgroundStart(true, now);
}

const weekdays = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

/** "Every Monday at 07:00" or "Every 3 days at 07:00". */
export function timingWords(timing: ScheduleTiming): string {
  const repeat = timing.repeat;
  const every =
    repeat.every === "week"
      ? `Every ${weekdays[repeat.weekday] ?? "week"}`
      : repeat.days === 1
        ? "Every day"
        : `Every ${repeat.days} days`;
  return `${every} at ${timing.time}`;
}

/** "Mon 4 Mar, 09:00": a moment as the page shows a schedule's times, in the computer's zone. */
export function momentWords(at: number): string {
  return new Date(at).toLocaleString("en-GB", {
    weekday: "short",
    day: "numeric",
    month: "short",
    hour: "2-digit",
    minute: "2-digit",
  });
}

const count = (n: number) => n.toLocaleString("en-US");

/** What a scheduled run did, in a sentence. */
export function runWords(run: ScheduleRunRecord): string {
  const caughtUp = (run.missed ?? 0) > 1 ? ` (one run for ${run.missed} missed times)` : "";
  switch (run.state) {
    case "running":
      return `Running: ${count(run.matched)} items${caughtUp}.`;
    case "waiting":
      return `Waiting for you: ${run.reason ?? "the run is paused"}`;
    case "nothingMatched":
      return `Nothing matched${caughtUp}.`;
    case "done": {
      const parts = [`${count(run.changed ?? 0)} of ${count(run.matched)} items changed`];
      if ((run.skipped ?? 0) > 0) parts.push(`${count(run.skipped ?? 0)} skipped`);
      if ((run.failed ?? 0) > 0) parts.push(`${count(run.failed ?? 0)} failed`);
      return `${parts.join(", ")}${caughtUp}.`;
    }
    case "stopped":
      return "Stopped before it finished.";
    case "failed":
      return `Failed: ${run.reason ?? "the run could not start"}`;
  }
}
