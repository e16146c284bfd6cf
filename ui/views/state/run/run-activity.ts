// Tells the desktop shell whether a live run is changing content right now, so that it keeps the
// machine awake and asks before its window closes while one works. A live run that waits out an
// outage to go on by itself still works; a preview, a run paused by the person or waiting for a new
// sign-in, and a finished one are idle. Outside the desktop shell there is no one to tell.
import { computed, effect } from "@preact/signals";
import { shellBridge } from "../../../engine/index.ts";
import { store } from "../store.ts";
import type { RunStatus } from "../run-types.ts";

export type RunActivity = "working" | "idle";

/** Whether STATUS is a live run under way (its ledger being opened, its items, its record, or a wait
 * it ends by itself). */
export function runActivityOf(status: RunStatus): RunActivity {
  const waitsByItself = status.phase === "paused" && status.resumesByItself === true && !status.waitsForPerson;
  const underWay =
    status.phase === "planning" || status.phase === "running" || status.phase === "saving" || waitsByItself;
  return underWay && status.mode === "apply" ? "working" : "idle";
}

/** Tells the shell at once and again at each change; returns the function that stops telling. */
export function tellShellRunActivity(): () => void {
  const bridge = shellBridge();
  if (!bridge) return () => undefined;
  const activity = computed(() => runActivityOf(store.runStatus.value));
  return effect(() => {
    // A refusal only means a shell without this command: the run itself goes on either way.
    bridge.invoke("set_run_activity", { state: activity.value }).catch(() => undefined);
  });
}
