// Whether the page may show an account as signed in. The service is the only judge: a live Reddit
// account counts as signed in only while the latest status answer says so for that account. Until
// the service answers (or while it cannot be reached) nothing is known, and the page says so
// rather than showing an account that may no longer be signed in.
import { computed } from "@preact/signals";
import { isRedditLiveAccount } from "../../engine/index.ts";
import type { ServiceAccount } from "../../engine/index.ts";
import { store } from "./store.ts";

/**
 * True when the latest status answer names this live account as the one signed in, or, with
 * several accounts signed in, the service's latest list of them has it connected.
 */
export function isSignedIn(account: ServiceAccount): boolean {
  if (!isRedditLiveAccount(account)) return true;
  const status = store.redditStatus.value;
  if (status?.connected !== true) return false;
  return (
    status.account?.id === account.id ||
    (status.username !== undefined && `reddit-live:${status.username}` === account.id) ||
    store.allAccounts.value.some((entry) => entry.id === account.id && entry.status === "connected")
  );
}

/** The service answered and nobody is signed in to Reddit. */
export const redditSignedOut = computed(() => {
  const status = store.redditStatus.value;
  return status !== undefined && status.connected !== true;
});

/** The selected account as the top bar may show it: only while it is signed in. */
export const shownSelectedAccount = computed(() => {
  const account = store.selectedAccount.value;
  return account !== undefined && isSignedIn(account) ? account : undefined;
});

/**
 * A sign-in the page relies on is gone: the service answered that nobody is signed in while the
 * selected account (or the paused run's account) is a live Reddit account.
 */
export const signInLost = computed(() => {
  const account = store.selectedAccount.value;
  return redditSignedOut.value && account !== undefined && isRedditLiveAccount(account);
});

/**
 * An account's status word as the screens show it: a live account the service does not confirm
 * reads "checking" while the service has not answered, and "needs-auth" once it answered that
 * nobody (or somebody else) is signed in.
 */
export function shownAccountStatus(account: ServiceAccount): string {
  if (!isRedditLiveAccount(account) || isSignedIn(account)) return account.status;
  return store.redditStatus.value === undefined ? "checking" : "needs-auth";
}
