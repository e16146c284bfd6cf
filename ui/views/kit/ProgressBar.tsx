// A thin progress bar coloured by the run's phase.
import type { RunPhase } from "../state/run-types.ts";
import "./progress-bar.css";

/** A bar filled to `percent` (0 to 100). */
export function ProgressBar({ percent, phase, label }: { percent: number; phase: RunPhase; label: string }) {
  return (
    <div
      class={`run-progress is-${phase}`}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <div class="run-progress-fill" style={{ width: `${percent}%` }} />
    </div>
  );
}
