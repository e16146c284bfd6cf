// What the top bar's main button does, following the run: while a run is paused it resumes it,
// while one works it shows the run's progress and leads to it, otherwise it starts a new cleanup.
import { computed } from "@preact/signals";
import { isWorkingPhase } from "./run-types.ts";
import { signInLost } from "./sign-in-state.ts";
import { store } from "./store.ts";

export type PrimaryAction =
  { kind: "start" } | { kind: "resume"; disabled: boolean } | { kind: "progress"; text: string; percent: number };

/**
 * Whether Resume must wait: the paused run's sign-in is gone. A history load does not hold it back:
 * the run resumes from its own items, and a press while they still load is kept and done then.
 */
export const resumeWaits = computed(() => signInLost.value);

export const primaryAction = computed<PrimaryAction>(() => {
  const status = store.runStatus.value;
  if (status.phase === "paused") return { kind: "resume", disabled: resumeWaits.value };
  if (!isWorkingPhase(status.phase)) return { kind: "start" };
  const word = status.mode === "preview" ? "Previewing" : "Cleaning up";
  if (status.total <= 0) return { kind: "progress", text: `${word}…`, percent: 0 };
  const done = Math.min(Math.max(status.completed, 0), status.total);
  return {
    kind: "progress",
    text: `${word}: ${done} of ${status.total}`,
    percent: Math.round((done / status.total) * 100),
  };
});
