// Run control's view of the page's shared store.
import { batch } from "@preact/signals";
import { chooseConnector } from "../../../engine/index.ts";
import { addDiagnostic, addLog } from "../activity.ts";
import { refreshReddit } from "../refresh-reddit.ts";
import { store } from "../store.ts";
import type { RunHost } from "./run-host.ts";

/** A run host that reads and changes the page's shared store. */
export function storeHost(): RunHost {
  return {
    job: () => store.job.value,
    setJob: (job) => (store.job.value = job),
    plan: () => store.plan.value,
    planKey: () => store.planKey.value,
    selectedAccount: () => store.selectedAccount.value,
    connectorFor: (job) =>
      chooseConnector(job, {
        selectedAccount: store.selectedAccount.value,
        visibleAccounts: store.accounts.value,
        items: store.items.value,
      }),
    runStatus: () => store.runStatus.value,
    setRunStatus: (status) => (store.runStatus.value = status),
    queueItems: () => store.queueItems.value,
    setQueueItems: (queue) => (store.queueItems.value = queue),
    pausedRun: () => store.pausedRun.value,
    setPausedRun: (record) => (store.pausedRun.value = record),
    previewRun: () => store.previewRun.value,
    setPreviewRun: (record) => (store.previewRun.value = record),
    items: () => store.items.value,
    setItems: (items) => (store.items.value = items),
    allAccounts: () => store.allAccounts.value,
    setAllAccounts: (accounts) => (store.allAccounts.value = accounts),
    savedCopies: () => store.savedCopies.value,
    setSavedCopies: (records) => (store.savedCopies.value = records),
    logs: () => store.logs.value,
    setLogs: (logs) => (store.logs.value = logs),
    addLog,
    addDiagnostic,
    redditConnected: () => store.redditStatus.value?.connected === true,
    refreshReddit: () => void refreshReddit(true),
    batch: (changes) => batch(changes),
  };
}
