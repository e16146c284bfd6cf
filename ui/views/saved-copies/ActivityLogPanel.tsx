// The activity log: what Tidora did during this session and in recorded runs, newest first.
import { CircleAlert, CircleCheck, Info, TriangleAlert } from "../kit/icons.tsx";
import type { LogLevel } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import "./saved-copies.css";

const levelMarks = { info: Info, success: CircleCheck, warning: TriangleAlert, error: CircleAlert } as const;

/** A level's icon, named by the level word for assistive tools. */
export function LevelMark({ level }: { level: LogLevel }) {
  const Icon = levelMarks[level] ?? Info;
  return (
    <span class={`level-mark is-${level}`} role="img" aria-label={level}>
      <Icon size={15} aria-hidden="true" />
    </span>
  );
}

/** The activity-log panel. Its list scrolls inside itself, so it takes focus for the keyboard to scroll it. */
export function ActivityLogPanel() {
  const logs = store.logs.value;
  return (
    <section class="panel activity-log-panel" aria-labelledby="activity-log-title">
      <header class="panel-head">
        <h2 id="activity-log-title">Activity log</h2>
        <p>What Tidora did, newest first.</p>
      </header>
      {logs.length === 0 ? (
        <p class="activity-log-empty">Nothing has happened yet.</p>
      ) : (
        <ol class="activity-log" aria-label="Activity log entries" tabIndex={0}>
          {logs.map((entry) => (
            <li key={entry.id} class={`activity-log-entry is-${entry.level}`}>
              <time class="activity-log-time">{entry.time}</time>
              <LevelMark level={entry.level} />
              <span class="activity-log-message">{entry.message}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
