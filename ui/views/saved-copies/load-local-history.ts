// The start-up load of the saved copies and job logs that the local API service keeps.
import { batch } from "@preact/signals";
import { listJobLogs, listSavedCopies } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import { liveRedditCopies, mergeJobLogs } from "../state/history-merge.ts";

/**
 * Loads saved copies (up to 200) and job logs (up to 100) together. When either request fails or
 * is late, nothing changes and nothing is reported: the lists simply stay as they are. Job logs
 * replace the log's older service entries only when the service returned at least one.
 */
export async function loadLocalHistory(isCurrent: () => boolean = () => true): Promise<void> {
  let records;
  let logs;
  try {
    [records, logs] = await Promise.all([listSavedCopies(200), listJobLogs(100)]);
  } catch {
    return;
  }
  if (!isCurrent()) return;
  batch(() => {
    store.savedCopies.value = liveRedditCopies(records);
    if (logs.length > 0) store.logs.value = mergeJobLogs(logs, store.logs.value);
  });
}

/** The load as the page starts; a page closed before the answers arrive takes nothing from them. */
export function startLocalHistoryLoad(): () => void {
  let open = true;
  void loadLocalHistory(() => open);
  return () => {
    open = false;
  };
}
