// Loading the selected account's history by itself when Clean Up shows a signed-in Reddit account
// whose items are not in the page yet. A failed load is tried again 10 s later, for as long as the
// conditions hold; an account is never loaded twice at the same time.
import { batch, effect, signal, untracked } from "@preact/signals";
import { isRedditLiveAccount } from "../../engine/index.ts";
import { addLog, failureText } from "../state/activity.ts";
import { historyLoaded, onStoreReset, store } from "../state/store.ts";
import { loadRedditHistory } from "./load-history.ts";

/** Delay before a failed automatic load is evaluated again. */
export const automaticRetryDelayMs = 10_000;

const attempted = new Set<string>();
const inFlight = new Set<string>();
const retryTimers = new Map<string, ReturnType<typeof setTimeout>>();
const retryCounter = signal(0);

/** Forgets every attempt and cancels every pending retry (after a disconnect or at page close). */
export function forgetAutomaticLoads(): void {
  attempted.clear();
  inFlight.clear();
  for (const timer of retryTimers.values()) clearTimeout(timer);
  retryTimers.clear();
}

onStoreReset(forgetAutomaticLoads);

function cancelRetry(accountId: string): void {
  const timer = retryTimers.get(accountId);
  if (timer !== undefined) clearTimeout(timer);
  retryTimers.delete(accountId);
}

async function loadAutomatically(accountId: string): Promise<void> {
  attempted.add(accountId);
  inFlight.add(accountId);
  cancelRetry(accountId);
  batch(() => {
    store.loading.value = true;
    store.connectionError.value = undefined;
    addLog("info", "Loading Reddit history for the selected account.");
  });
  try {
    await loadRedditHistory(accountId, { keepFilters: true, showCleanUp: false });
  } catch (failure) {
    const text = failureText(failure, "Unable to load Reddit items.");
    batch(() => {
      store.connectionError.value = text;
      addLog("error", text);
    });
    retryTimers.set(
      accountId,
      setTimeout(() => {
        retryTimers.delete(accountId);
        attempted.delete(accountId);
        retryCounter.value += 1;
      }, automaticRetryDelayMs),
    );
  } finally {
    inFlight.delete(accountId);
    store.loading.value = false;
  }
}

/** Evaluates the automatic load whenever one of its conditions changes; returns the stop function. */
export function watchAutomaticHistoryLoad(): () => void {
  const stop = effect(() => {
    void retryCounter.value;
    if (store.activeView.value !== "cleanup") return;
    const account = store.selectedAccount.value;
    if (!account || !isRedditLiveAccount(account) || account.status !== "connected") return;
    if (historyLoaded(account.id)) return;
    if (
      store.loading.value ||
      store.localBrowserLoading.value ||
      store.autoImporting.value ||
      store.authenticatorOpen.value
    ) {
      return;
    }
    if (attempted.has(account.id) || inFlight.has(account.id)) return;
    untracked(() => void loadAutomatically(account.id));
  });
  return () => {
    stop();
    forgetAutomaticLoads();
  };
}
