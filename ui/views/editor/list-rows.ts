// The rows of the matching list: the plan's items with the held-back ones (kept by hand, already
// replaced) in their places, so a row unticked stays where it was and can be ticked again. While a
// run is paused the list shows the run's remaining items only. Rows are made only for the page
// shown: the list can hold every loaded item and is rebuilt on every keystroke.
import { computed } from "@preact/signals";
import { planRows } from "../../engine/index.ts";
import type { PlanRow } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import { paused, planItems } from "../state/editor-values.ts";

export interface ListRows {
  total: number;
  /** The rows from position `from` up to, not including, `to`. */
  slice(from: number, to: number): PlanRow[];
}

export const listRows = computed<ListRows>(() => {
  const held = store.plan.value.heldBack ?? [];
  const items = planItems.value;
  if (paused.value || held.length === 0) {
    return { total: items.length, slice: (from, to) => items.slice(from, to).map((item) => ({ item })) };
  }
  const rows = planRows(items, held);
  return { total: rows.length, slice: (from, to) => rows.slice(from, to) };
});
