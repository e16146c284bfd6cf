// The page's entry: lists what the page does when it starts, in order, starts it, and renders the
// frame into #root.
import { render } from "preact";
import { resumeImportProgress } from "./accounts/export-import.ts";
import { watchAutomaticHistoryLoad } from "./accounts/auto-history-load.ts";
import { watchSignInWaits } from "./accounts/sign-in-waits.ts";
import { startKeptMemory } from "./editor/kept-memory.ts";
import { startKeywordWarmup } from "./editor/keyword-warmup.ts";
import { startPlanKeyWarmup } from "./editor/plan-key-warmup.ts";
import { startQueueItemsWarmup } from "./run-display/queue-keep.ts";
import { Frame } from "./frame/Frame.tsx";
import { startLocalHistoryLoad } from "./saved-copies/load-local-history.ts";
import { startPage, startRedditRefreshes, watchAccountsPolling } from "./state/page-start.ts";
import type { PageStartTask } from "./state/page-start.ts";
import { handleQueryParameters } from "./state/query-params.ts";
import { tellShellRunActivity } from "./state/run/run-activity.ts";
import { startPageRunControl } from "./state/run/run-control.ts";
import { startRunSignals } from "./state/run/run-signals.ts";
import { endServiceWatchAtClose } from "./state/service-watch.ts";
import { followVerificationAtStart } from "./state/verify/run-verification.ts";
import { startScheduler } from "./state/schedules/scheduler.ts";
import { loadRedditHistory } from "./accounts/load-history.ts";
import { endBackgroundStart } from "../engine/index.ts";
import "./styles.css";
import "./dark-theme.css";

/** What the page does from its start to its close, in this order. */
export const pageStartTasks: readonly PageStartTask[] = [
  // The items kept by hand come back first; a paused run offered next brings its own job.
  () => startKeptMemory(),
  // The run left unfinished is offered before anything reads the job.
  startPageRunControl,
  startRunSignals,
  // The desktop shell keeps the machine awake and asks before quitting while a live run works.
  tellShellRunActivity,
  startRedditRefreshes,
  // Due schedules run through the run control above; a start with no window (`?background=1`)
  // ends itself once nothing is due. Read before the address parameters are handled.
  () =>
    startScheduler({
      loadHistory: (accountId) => loadRedditHistory(accountId, { showCleanUp: false }),
      background: new URLSearchParams(location.search).get("background") === "1",
      endBackground: () => void endBackgroundStart(),
    }),
  handleQueryParameters,
  endServiceWatchAtClose,
  // Saved copies and job logs, and an import still running in the service, after the address
  // parameters are handled.
  startLocalHistoryLoad,
  () => void resumeImportProgress(),
  // A check of what Tidora changed that the service still runs; runs' read-backs followed later.
  followVerificationAtStart,
  watchAccountsPolling,
  watchSignInWaits,
  watchAutomaticHistoryLoad,
  // Once a history is in, the keyword search, the plan's key and the run list's item map get ready
  // behind it.
  startKeywordWarmup,
  startPlanKeyWarmup,
  startQueueItemsWarmup,
];

const root = document.getElementById("root");
if (root) {
  const stopPage = startPage(pageStartTasks);
  window.addEventListener("pagehide", stopPage, { once: true });
  render(<Frame />, root);
}
