// The Reddit panel's buttons: refresh, load history and disconnect. Each catches its failure, puts
// the text in `connectionError` and, mostly, in the activity log; none lets a failure escape.
import { batch } from "@preact/signals";
import { defaultCleanupJob, disconnectReddit, disconnectRedditAccount, redditUserOf } from "../../engine/index.ts";
import { addLog, failureText } from "../state/activity.ts";
import { isRedditLiveId } from "../state/account-list.ts";
import { selectAccount } from "../state/navigation.ts";
import { refreshReddit } from "../state/refresh-reddit.ts";
import { store } from "../state/store.ts";
import { forgetAutomaticLoads } from "./auto-history-load.ts";
import { queryBrowserSession, sessionSignedIn } from "./browser-session.ts";
import { loadRedditHistory } from "./load-history.ts";

/** "Refresh": picks up a finished browser sign-in and loads it, or re-reads the connection. */
export async function refreshConnection(): Promise<void> {
  store.connectionError.value = undefined;
  try {
    const session = await queryBrowserSession();
    const account = session.account;
    if (sessionSignedIn(session) && account) {
      const name = session.username ?? account.username ?? "";
      addLog("success", `Detected Reddit sign-in for u/${name}. Loading posts now.`);
      store.loading.value = true;
      try {
        await loadRedditHistory(account.id);
      } finally {
        store.loading.value = false;
      }
    } else {
      await refreshReddit();
      store.connectionError.value = "Still waiting for Reddit sign-in.";
    }
  } catch (failure) {
    await refreshReddit();
    store.connectionError.value = failureText(failure, "Unable to refresh Reddit connection.");
  }
}

/** "Load Reddit history": loads the signed-in account's items and shows Clean Up. */
export async function loadItems(): Promise<void> {
  batch(() => {
    store.loading.value = true;
    store.connectionError.value = undefined;
  });
  try {
    await loadRedditHistory(store.redditStatus.value?.account?.id ?? "");
  } catch (failure) {
    await refreshReddit(true);
    const text = failureText(failure, "Unable to load Reddit items.");
    batch(() => {
      store.connectionError.value = text;
      addLog("error", text);
    });
  } finally {
    store.loading.value = false;
  }
}

/**
 * "Disconnect": signs the account the panel shows out and drops its items from the page. Every
 * other signed-in account, its items and its runs stay as they are; the job moves to one of them.
 */
export async function disconnect(): Promise<void> {
  const shownId = store.redditStatus.value?.account?.id ?? store.selectedAccount.value?.id ?? "";
  const user = redditUserOf(shownId);
  batch(() => {
    store.loading.value = true;
    store.connectionError.value = undefined;
    store.authenticatorOpen.value = false;
    store.autoImporting.value = false;
  });
  try {
    if (user !== "") await disconnectRedditAccount(user);
    else await disconnectReddit();
    const gone = (id: string) => (user !== "" ? id === shownId : isRedditLiveId(id));
    batch(() => {
      store.allAccounts.value = store.allAccounts.value.filter((account) => !gone(account.id));
      store.items.value = store.items.value.filter((item) => !gone(item.accountId));
      store.loadedAccountIds.value = store.loadedAccountIds.value.filter((id) => !gone(id));
      forgetAutomaticLoads();
      if (gone(store.job.value.filters.accountId)) store.job.value = defaultCleanupJob();
    });
    const next = store.allAccounts.value.find(
      (account) => isRedditLiveId(account.id) && account.status === "connected",
    );
    if (next && store.job.value.filters.accountId === "") selectAccount(next.id);
    await refreshReddit(true);
    addLog("info", "Disconnected Reddit.");
  } catch (failure) {
    const text = failureText(failure, "Unable to disconnect Reddit.");
    batch(() => {
      store.connectionError.value = text;
      addLog("error", text);
    });
  } finally {
    store.loading.value = false;
  }
}
