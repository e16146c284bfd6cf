import { useEffect } from "preact/hooks";
import {
  backgroundError,
  backgroundStart,
  chooseBackgroundStart,
  loadSchedules,
  nextRunAt,
  scheduleEntries,
  scheduleError,
  timingWords,
} from "../state/schedules/schedule-state.ts";
import { loadPresets, presets } from "./preset-state.ts";
import { ScheduleTimes } from "./SchedulePanel.tsx";
import "./schedule.css";

/** Home's list of scheduled cleanups: each with its last and next run, and the start with no window. */
export function ScheduleList() {
  useEffect(() => {
    void loadPresets();
    void loadSchedules();
  }, []);
  const entries = scheduleEntries.value;
  if (entries.length === 0) return null;
  const background = backgroundStart.value;
  const now = Date.now();
  return (
    <section class="panel schedule-list" aria-label="Scheduled cleanups">
      <div class="panel-head">
        <h2>Scheduled cleanups</h2>
      </div>
      <ul>
        {entries.map((entry) => {
          const name = presets.value.find((preset) => preset.id === entry.presetId)?.name ?? entry.presetId;
          return (
            <li key={entry.presetId}>
              <strong>{name}</strong> <span class="muted">{timingWords(entry.schedule.timing)}</span>
              <ScheduleTimes entry={entry} next={nextRunAt(entry.schedule, now)} />
            </li>
          );
        })}
      </ul>
      <label class="schedule-background">
        <input
          type="checkbox"
          checked={background?.enabled === true}
          onChange={(event) => void chooseBackgroundStart(event.currentTarget.checked)}
        />
        Also run them while Tidora is closed: at login and at the due time, with no window
      </label>
      {background?.note !== undefined && <span class="muted">{background.note}</span>}
      {scheduleError.value !== undefined && <span class="muted">{scheduleError.value}</span>}
      {backgroundError.value !== undefined && (
        <span class="field-error" role="alert">
          {backgroundError.value}
        </span>
      )}
    </section>
  );
}
