// The run diagnostics, collapsed below the activity log: when runs started, finished or failed,
// with the details a support question needs.
import { store } from "../state/store.ts";
import { LevelMark } from "./ActivityLogPanel.tsx";
import "./saved-copies.css";

/** The collapsed diagnostics section. */
export function RunDiagnostics() {
  const entries = store.diagnostics.value;
  return (
    <details class="panel run-diagnostics">
      <summary>{`Run diagnostics (${entries.length})`}</summary>
      {entries.length === 0 ? (
        <p class="activity-log-empty">No runs yet.</p>
      ) : (
        <ol class="run-diagnostics-list">
          {entries.map((entry) => (
            <li key={entry.id} class={`run-diagnostic is-${entry.level}`}>
              <div class="run-diagnostic-head">
                <time class="activity-log-time">{entry.time}</time>
                <LevelMark level={entry.level} />
                <strong>{entry.title}</strong>
              </div>
              {/* A long detail scrolls inside itself, so it takes focus for the keyboard to scroll it. */}
              <pre class="run-diagnostic-detail" tabIndex={0} role="group" aria-label={`${entry.title}: details`}>
                {entry.detail}
              </pre>
            </li>
          ))}
        </ol>
      )}
    </details>
  );
}
