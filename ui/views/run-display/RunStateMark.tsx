// The small mark beside a run's title: spinning while working, a pause mark while paused, an alert
// on error and a check otherwise.
import { CircleAlert, CircleCheck, CirclePause, LoaderCircle } from "../kit/icons.tsx";
import type { RunPhase } from "../state/run-types.ts";
import { isWorkingPhase } from "../state/run-types.ts";
import "./run-display.css";

/** The mark for a phase; `label` names it for assistive tools, otherwise it is decorative. */
export function RunStateMark({ phase, label }: { phase: RunPhase; label?: string }) {
  const working = isWorkingPhase(phase);
  const Icon = working
    ? LoaderCircle
    : phase === "paused"
      ? CirclePause
      : phase === "error"
        ? CircleAlert
        : CircleCheck;
  return (
    <span
      class={`run-state-mark is-${phase}${working ? " is-spinning" : ""}`}
      role={label === undefined ? undefined : "img"}
      aria-label={label}
      aria-hidden={label === undefined ? true : undefined}
    >
      <Icon size={18} aria-hidden="true" />
    </span>
  );
}
