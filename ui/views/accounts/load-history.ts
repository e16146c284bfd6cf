// Bringing a Reddit account's posts and comments into the page. The loaded items take the place of
// that account's items (other signed-in accounts keep theirs), and the job is pointed at the loaded account, unless a
// run is paused: its job stays as it was run. The items show as they arrive, part by part, with the
// count found so far; the run button waits for the whole history.
import { batch } from "@preact/signals";
import { countByType, fetchRedditItemsInParts } from "../../engine/index.ts";
import type { ContentItem, ServiceAccount } from "../../engine/index.ts";
import { addLog } from "../state/activity.ts";
import { isRedditLiveId, withLiveAccountFirst } from "../state/account-list.ts";
import { typeBreakdown } from "../state/labels.ts";
import { refreshReddit } from "../state/refresh-reddit.ts";
import { store } from "../state/store.ts";
import { coverageOf, historyCoverage } from "./history-coverage.ts";

/** How a history load treats the form and the screen. */
export interface LoadHistoryOptions {
  /** Keep the chosen dates and content type (default off: both are reset). */
  keepFilters?: boolean;
  /** Show Clean Up afterwards (default on). */
  showCleanUp?: boolean;
}

// Items are never changed in place; frozen, the plan's index of them needs no check on every
// keystroke that they did not change.
function frozenList(items: ContentItem[]): ContentItem[] {
  for (const item of items) if (!Object.isFrozen(item)) Object.freeze(item);
  return Object.freeze(items) as ContentItem[];
}

/** What a history load brought. */
export interface LoadedHistory {
  account: ServiceAccount;
  items: ContentItem[];
}

// A finished sign-in and the automatic load on Clean Up both ask for the same account at once; one
// load serves both, so Reddit is read once and no second reset follows the first load.
const loadsInFlight = new Map<string, Promise<LoadedHistory>>();

/**
 * Loads the history of a Reddit account (an empty id lets the service choose the signed-in one).
 * The items show part by part as they arrive. Fails with the service's error, or when the answer
 * names no account; the page's items are as before then. A call while the same account is loading
 * joins that load.
 */
export function loadRedditHistory(accountId: string, options: LoadHistoryOptions = {}): Promise<LoadedHistory> {
  const running = loadsInFlight.get(accountId);
  if (running) return running;
  const load = loadOnce(accountId, options).finally(() => loadsInFlight.delete(accountId));
  loadsInFlight.set(accountId, load);
  return load;
}

async function loadOnce(accountId: string, options: LoadHistoryOptions): Promise<LoadedHistory> {
  const { keepFilters = false, showCleanUp = true } = options;
  const before = store.items.value;
  // The editor stays usable while the parts arrive; a content type or date chosen meanwhile is the
  // person's newer choice and outlives the reset below.
  const filtersAtStart = store.job.value.filters;
  // The loaded account's items give way to the load; other accounts' items stay. An empty id (the
  // service's signed-in account) is known once the first items or the answer name it.
  const othersThan = (owner: string) =>
    frozenList(before.filter((item) => item.accountId !== owner && (owner !== "" || !isRedditLiveId(item.accountId))));
  let others = othersThan(accountId);
  const arrived: ContentItem[] = [];
  let shown: ContentItem[] | undefined;
  let result;
  try {
    result = await fetchRedditItemsInParts(
      { service: "reddit", accountId, contentType: "all", from: "", to: "" },
      (items, progress) => {
        for (const item of items) arrived.push(Object.freeze(item));
        const owner = arrived[0]?.accountId;
        if (owner === undefined) return;
        if (accountId === "" && arrived.length === items.length) others = othersThan(owner);
        batch(() => {
          shown = Object.freeze([...others, ...arrived]) as ContentItem[];
          store.items.value = shown;
          store.historyProgress.value = { accountId: owner, loaded: progress.loaded };
        });
      },
    );
  } catch (failure) {
    // A load that fails takes back the items it showed.
    if (shown !== undefined) store.items.value = before;
    throw failure;
  } finally {
    store.historyProgress.value = undefined;
  }
  const loadedAccount = result.account;
  if (!loadedAccount) throw new Error("Tidora loaded Reddit items but could not identify the Reddit account.");
  const loaded = result.items;
  if (accountId === "" && shown === undefined) others = othersThan(loadedAccount.id);
  historyCoverage.value = coverageOf(result);
  let account: ServiceAccount = loadedAccount;
  batch(() => {
    // The last part already put every item in place; a new list would only be indexed again.
    const complete = shown !== undefined && shown.length === others.length + loaded.length;
    if (!complete) store.items.value = frozenList([...others, ...loaded]);
    if (!store.loadedAccountIds.value.includes(loadedAccount.id)) {
      store.loadedAccountIds.value = [...store.loadedAccountIds.value, loadedAccount.id];
    }
    const previous = store.allAccounts.value.find((entry) => entry.id === loadedAccount.id);
    account = {
      ...loadedAccount,
      archivedCount: previous?.archivedCount ?? 0,
      deletedCount: previous?.deletedCount ?? 0,
    };
    store.allAccounts.value = withLiveAccountFirst(store.allAccounts.value, account);

    // While a run is paused the editor shows the paused run's job, locked; the load must not change
    // it. Nor when the person chose another account while this one loaded.
    // (A job that named no account when the load began was pointed at the signed-in one meanwhile:
    // that is no choice of the person's.)
    const chosenElsewhere =
      filtersAtStart.accountId !== "" && store.job.value.filters.accountId !== filtersAtStart.accountId;
    if (!(store.runStatus.value.phase === "paused" && store.pausedRun.value) && !chosenElsewhere) {
      const job = store.job.value;
      const chosenDuringLoad =
        job.filters.contentType !== filtersAtStart.contentType ||
        job.filters.from !== filtersAtStart.from ||
        job.filters.to !== filtersAtStart.to;
      const keep = keepFilters || chosenDuringLoad;
      const contentType = keep ? (job.filters.contentType === "message" ? "all" : job.filters.contentType) : "all";
      store.job.value = {
        ...job,
        dryRun: true,
        filters: {
          ...job.filters,
          service: "reddit",
          accountId: account.id,
          contentType,
          from: keep ? job.filters.from : "",
          to: keep ? job.filters.to : "",
        },
      };
    }
    if (showCleanUp) store.activeView.value = "cleanup";
    const breakdown = typeBreakdown(countByType(loaded));
    addLog(
      loaded.length > 0 ? "success" : "warning",
      `Loaded ${loaded.length} Reddit items into the preview${breakdown !== "" ? ` (${breakdown})` : ""}.`,
    );
  });
  await refreshReddit(true);
  return { account, items: loaded };
}
