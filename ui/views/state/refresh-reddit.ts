// Reading the Reddit connection from the local API service: configuration, status and whether a
// browser on this computer can be used for sign-in. Overlapping refreshes each apply their own
// answers when they arrive; the last one wins.
import { batch } from "@preact/signals";
import { getLocalBrowserStatus, getRedditConfig, getRedditStatus, listRedditAccounts } from "../../engine/index.ts";
import type { RedditAccounts } from "../../engine/index.ts";
import { failureText } from "./activity.ts";
import {
  adoptAccountIfUnset,
  withLiveAccountFirst,
  withLiveAccounts,
  withLiveAccountsSignedOut,
} from "./account-list.ts";
import { store } from "./store.ts";

/**
 * Refreshes the three Reddit answers. `quiet` leaves `loading` alone. Never fails: a failure
 * goes to `connectionError` and clears all three answers, so screens show Reddit signed out.
 */
export async function refreshReddit(quiet = false): Promise<void> {
  if (!quiet) store.loading.value = true;
  store.connectionError.value = undefined;
  try {
    const [config, status, browser, signedIn] = await Promise.all([
      getRedditConfig(),
      getRedditStatus(),
      getLocalBrowserStatus(),
      // Every signed-in account; a service that cannot list them is read as before.
      listRedditAccounts().catch((): RedditAccounts | undefined => undefined),
    ]);
    batch(() => {
      store.redditConfig.value = config;
      store.redditStatus.value = status;
      store.localBrowserStatus.value = browser;
      const account = status.account;
      if (signedIn && signedIn.accounts.length > 0) {
        store.allAccounts.value = withLiveAccounts(store.allAccounts.value, signedIn.accounts);
        if (account) store.job.value = adoptAccountIfUnset(store.job.value, account);
      } else if (account) {
        store.allAccounts.value = withLiveAccountFirst(store.allAccounts.value, account);
        store.job.value = adoptAccountIfUnset(store.job.value, account);
      } else if (status.connected !== true) {
        // Signed out behind the page's back (a restart without a keyring, an expired sign-in):
        // the accounts it knew are no longer usable until the person signs in again.
        store.allAccounts.value = withLiveAccountsSignedOut(store.allAccounts.value);
      }
    });
  } catch (failure) {
    batch(() => {
      store.connectionError.value = failureText(failure, "Unable to reach Tidora API.");
      store.redditConfig.value = undefined;
      store.redditStatus.value = undefined;
      store.localBrowserStatus.value = undefined;
    });
  } finally {
    if (!quiet) store.loading.value = false;
  }
}
