// What the cleanup editor shows, derived from the shared state: the items and counts (the paused
// run's remaining items while a run is paused), the warnings and blocked reason, the matching
// preview, and the states of the form and the run button.
import { computed } from "@preact/signals";
import { countByType, traceActionNames, traceNouns } from "../../engine/index.ts";
import type { CleanupAction } from "../../engine/index.ts";
import { countText, pluralize, serviceLabel, typeBreakdown } from "./labels.ts";
import { traceKind, traceStartLabels } from "./traces.ts";
import { store } from "./store.ts";
import {
  filterService,
  jobAction,
  jobArchiveFirst,
  jobDryRun,
  sameElements,
  sameMembers,
  stableComputed,
} from "./job-fields.ts";
import { keepBlockedReason } from "./keep-state.ts";

/** The job's action alone, for parts outside the editor that show it. */
export { jobAction } from "./job-fields.ts";

const pausedWithRecord = computed(
  () => store.runStatus.value.phase === "paused" && store.pausedRun.value !== undefined,
);

/** The items the list shows: the paused run's remaining items while paused, else the plan's. */
export const planItems = computed(() =>
  pausedWithRecord.value ? (store.pausedRun.value?.remainingItems ?? []) : store.plan.value.items,
);
export const planCount = computed(() => planItems.value.length);
export const planTypeCounts = stableComputed(() => {
  const plan = store.plan.value;
  // The plan counts its items by type as it selects them; a paused run's items are counted here.
  return !pausedWithRecord.value && plan.typeCounts !== undefined ? plan.typeCounts : countByType(planItems.value);
}, sameMembers);
/** "3 posts / 9 comments" of the listed items; empty when none. */
export const breakdownText = computed(() => {
  const kind = traceKind.value;
  if (kind === undefined) return typeBreakdown(planTypeCounts.value, filterService.value);
  // A plan of one trace kind: "1,284 votes".
  const count = store.plan.value.items.length;
  return count === 0 ? "" : `${countText(count)} ${count === 1 ? traceNouns[kind].one : traceNouns[kind].many}`;
});
/** The plan's request estimate; while paused, the number of remaining items. */
export const estimatedApiCalls = computed(() =>
  pausedWithRecord.value ? planCount.value : store.plan.value.estimatedApiCalls,
);
/** The plan's warnings; none while a run is busy. */
export const warnings = stableComputed(() => (store.busy.value ? [] : store.plan.value.warnings), sameElements);

/** Why the run button is disabled, or undefined; none while a run is busy. */
export const blockedReason = computed(() => {
  if (store.busy.value) return undefined;
  const account = store.selectedAccount.value;
  if (!account) return "Choose an account before previewing.";
  if (account.status !== "connected") return `Connect ${serviceLabel(account.service)} before loading real content.`;
  return keepBlockedReason.value;
});

/** The last preview, only while it describes the plan on screen. */
export const matchingPreview = computed(() => {
  const preview = store.previewRun.value;
  return preview !== undefined && preview.planKey === store.planKey.value ? preview : undefined;
});

export const working = computed(() => {
  const phase = store.runStatus.value.phase;
  return phase === "planning" || phase === "running" || phase === "saving";
});
export const paused = computed(() => store.runStatus.value.phase === "paused");
/** While a run works or is paused, the whole form is disabled. */
export const locked = computed(() => working.value || paused.value);
// A finished live run's result stays on screen; it holds the button only while the plan is the
// one it ran.
export const liveRunFinished = computed(() => {
  const status = store.runStatus.value;
  return status.phase === "done" && status.mode === "apply" && status.planKey === store.planKey.value;
});
export const previewReady = computed(() => matchingPreview.value !== undefined && jobDryRun.value);

/** "12 items / 24 steps", "1 item", or "Loading..." while the history is still on its way. */
export const countLabel = computed(() => {
  if (store.contentLoading.value && planCount.value === 0) return "Loading...";
  const items = `${countText(planCount.value)} ${planCount.value === 1 ? "item" : "items"}`;
  if (estimatedApiCalls.value > planCount.value)
    return `${items} / ${countText(estimatedApiCalls.value)} ${estimatedApiCalls.value === 1 ? "step" : "steps"}`;
  return items;
});

/** "Loading Reddit history: 1200 items so far." while a load shows its items as they arrive. */
export const historyProgressText = computed(() => {
  const progress = store.historyProgress.value;
  if (progress === undefined || progress.accountId !== store.selectedAccount.value?.id) return undefined;
  return `Loading Reddit history: ${pluralize(progress.loaded, "item", "items")} so far.`;
});

const actionPhrases: Record<CleanupAction, string> = {
  archive: "save matching copies",
  edit: "replace matching text",
  delete: "delete matching items",
  editDelete: "replace and delete matching items",
};

/** The warning that a press changes content at once, or undefined when it does not apply. */
export const immediateRunWarning = computed(() => {
  if (jobDryRun.value || locked.value || blockedReason.value !== undefined || planCount.value === 0) return undefined;
  const action = jobAction.value;
  const copies =
    jobArchiveFirst.value || action === "archive" ? "Saved copies are on." : "No saved copy will be created.";
  const kind = traceKind.value;
  if (kind !== undefined && action !== "archive") {
    const noun = traceNouns[kind];
    return `Preview is off. This will ${traceActionNames[kind].toLowerCase()} for ${pluralize(planCount.value, noun.one, noun.many)} immediately. ${copies}`;
  }
  return `Preview is off. This will ${actionPhrases[action]} for ${pluralize(planCount.value, "matching item", "matching items")} immediately. ${copies}`;
});

/** The note that the next press runs the checked preview for real. */
export const previewReadyNote = computed(() => {
  const preview = matchingPreview.value;
  if (!previewReady.value || !preview) return undefined;
  const breakdown = preview.breakdown !== "" ? ` (${preview.breakdown})` : "";
  return `Preview checked ${preview.count} items${breakdown}. The next click starts the live run.`;
});

/** The plan's warnings as the form shows them: only with matches, no blocked reason and no run. */
export const shownWarnings = stableComputed(
  () => (blockedReason.value === undefined && planCount.value > 0 && !locked.value ? warnings.value : []),
  sameElements,
);

const startLabels: Record<CleanupAction, string> = {
  archive: "Start saving copies",
  delete: "Start deleting",
  editDelete: "Start replacing + deleting",
  edit: "Start replacing",
};

/** The run button: whether it shows, its label, look and whether it can be pressed. */
export const runButton = stableComputed(() => {
  const phase = store.runStatus.value.phase;
  const loadingHistory = store.contentLoading.value;
  const live = previewReady.value || !jobDryRun.value;
  let label: string;
  if (loadingHistory) label = "Loading Reddit history";
  else if (liveRunFinished.value) label = "Cleanup finished";
  else if (live) {
    const kind = traceKind.value;
    label = kind !== undefined && jobAction.value !== "archive" ? traceStartLabels[kind] : startLabels[jobAction.value];
  } else label = "Preview selected items";
  return {
    shown: phase === "idle" || phase === "done" || phase === "error",
    label,
    spinning: loadingHistory,
    /** Warning colour and a bin mark: the press changes content. */
    changesContent: live,
    disabled: loadingHistory || liveRunFinished.value || blockedReason.value !== undefined || planCount.value === 0,
  };
}, sameMembers);

/** The line under the list title when there are no items. */
export const emptyListText = computed(() => {
  if (blockedReason.value !== undefined) return "Matching items will appear here after the account is ready.";
  if (store.contentLoading.value) return "Loading Reddit history for this account.";
  return "No items match the current filters.";
});
