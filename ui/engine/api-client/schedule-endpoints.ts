// Calls of schedules on presets: the service keeps each schedule as the page sends it and one
// record per due time a scheduled run handled; the page decides when a schedule is due.

import type { ScheduleTiming } from "../schedule-times";
import { localApiRequest } from "./request";
import type { JsonObject } from "./types";
import { requireList } from "./endpoints";

/** A preset's schedule as the page keeps it. */
export interface PresetSchedule extends JsonObject {
  timing: ScheduleTiming;
  /** The account whose history the scheduled runs clean. */
  accountId: string;
  /** The most items a scheduled run may change without asking; absent: the default rule. */
  limit?: number;
  /** Off: the schedule is kept but runs nothing. */
  enabled: boolean;
  /** The preview of the preset the person confirmed; no scheduled run goes before it. */
  confirmed?: { at: string; count: number };
  /** The due time the last scheduled run handled, or the moment the schedule was set up (ISO). */
  handledUpTo: string;
}

/** How a scheduled run ended, or where it stands. */
export type ScheduleRunState = "running" | "waiting" | "done" | "nothingMatched" | "stopped" | "failed";

/** The record of one scheduled run, kept under the due time it handled. */
export interface ScheduleRunRecord extends JsonObject {
  /** The due time it handled (ISO). */
  dueAt: string;
  startedAt: string;
  endedAt?: string;
  state: ScheduleRunState;
  /** Items the plan held. */
  matched: number;
  /** Items replaced, deleted or saved, as the action does. */
  changed?: number;
  skipped?: number;
  failed?: number;
  /** The ledger run with its report and verification. */
  runId?: number;
  /** Why it waits for the person, or why it failed. */
  reason?: string;
  /** Due times that passed with nothing run, when this run caught up on them (more than 1). */
  missed?: number;
}

/** A schedule with the records of its latest runs, newest first. */
export interface ScheduleEntry extends JsonObject {
  /** "preset-<n>". */
  presetId: string;
  schedule: PresetSchedule;
  updatedAt: string;
  runs: ScheduleRunRecord[];
}

/** Whether Tidora starts by itself with no window to run due schedules. */
export interface BackgroundStartState extends JsonObject {
  enabled: boolean;
  autostartFile?: string;
  timerFile?: string;
  dueTimes?: string[];
  /** What could not be set up (systemd not told). */
  note?: string;
}

const post = (body: unknown) => ({ method: "POST", body: JSON.stringify(body) });

/** GET `/api/schedules`: every schedule with its latest runs, and the background start. */
export async function listSchedules(): Promise<{ schedules: ScheduleEntry[]; background?: BackgroundStartState }> {
  const answer = await localApiRequest<JsonObject>("/api/schedules");
  const schedules = requireList<ScheduleEntry>(answer, "schedules", "schedules");
  const background = answer["background"];
  return background && typeof background === "object"
    ? { schedules, background: background as BackgroundStartState }
    : { schedules };
}

/** POST `/api/schedules/<preset id>`: sets the preset's schedule. */
export function saveSchedule(presetId: string, schedule: PresetSchedule): Promise<ScheduleEntry> {
  return localApiRequest<ScheduleEntry>(`/api/schedules/${encodeURIComponent(presetId)}`, post({ schedule }));
}

/** POST `/api/schedules/<preset id>/delete`: removes the schedule and its records. */
export async function deleteSchedule(presetId: string): Promise<void> {
  await localApiRequest(`/api/schedules/${encodeURIComponent(presetId)}/delete`, post({}));
}

/** POST `/api/schedules/<preset id>/runs`: keeps a scheduled run's record (replacing the one of its due time). */
export function recordScheduleRun(presetId: string, run: ScheduleRunRecord): Promise<ScheduleEntry> {
  return localApiRequest<ScheduleEntry>(`/api/schedules/${encodeURIComponent(presetId)}/runs`, post({ run }));
}

/** POST `/api/schedules/background`: turns the start with no window on (at these due times) or off. */
export function setBackgroundStart(enabled: boolean, dueTimes: string[] = []): Promise<BackgroundStartState> {
  return localApiRequest<BackgroundStartState>("/api/schedules/background", post({ enabled, dueTimes }));
}
