// The plan on screen gets its key worked out in slices once the person stops changing it, so a press
// of Preview or Start does not first write a key naming tens of thousands of items in one go.
import { effect } from "@preact/signals";
import { makePlanKeyInSlices } from "../../engine/index.ts";
import { keepWarmedPlanKey, store } from "../state/store.ts";

/** How long the plan stands still before its key is worked out: a keystroke never waits on it. */
const QUIET_MS = 250;

/** From the page's start to its close: the Clean Up screen's plan gets its key made ahead. */
export function startPlanKeyWarmup(): () => void {
  let current = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stopEffect = effect(() => {
    const mine = (current += 1);
    clearTimeout(timer);
    if (store.activeView.value !== "cleanup" || store.busy.value) return;
    const job = store.job.value;
    const items = store.plan.value.items;
    if (items.length === 0) return;
    const stale = () => mine !== current;
    timer = setTimeout(() => {
      void makePlanKeyInSlices(job, items, stale).then((key) => {
        if (key !== undefined && !stale()) keepWarmedPlanKey(job, items, key);
      });
    }, QUIET_MS);
  });
  return () => {
    current += 1;
    clearTimeout(timer);
    stopEffect();
  };
}
