// The rows of the matching list: the plan's items with the held-back ones (kept by hand, already
// replaced) in their places, so a row unticked stays where it was and can be ticked again. While a
// run is paused the list shows the run's remaining items only.
import { computed } from "@preact/signals";
import { planRows } from "../../engine/index.ts";
import type { PlanRow } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import { paused, planItems } from "./editor-values.ts";

export const listRows = computed<PlanRow[]>(() => {
  const held = store.plan.value.heldBack ?? [];
  if (paused.value || held.length === 0) return planItems.value.map((item) => ({ item }));
  return planRows(planItems.value, held);
});
