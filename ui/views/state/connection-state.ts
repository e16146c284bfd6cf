// The Reddit panel's view of the shared state: connected, checking, and the primary button's label.
import { computed } from "@preact/signals";
import { store } from "./store.ts";

/** Reddit reports a signed-in account. */
export const redditConnected = computed(() => store.redditStatus.value?.connected === true);

/** A Reddit request, a history load or a sign-in is under way. */
export const redditChecking = computed(
  () =>
    store.loading.value ||
    store.localBrowserLoading.value ||
    store.autoImporting.value ||
    store.authenticatorOpen.value,
);

/** The label of the panel's primary button. */
export const primaryLabel = computed(() => {
  if (redditConnected.value) return store.loading.value ? "Loading history" : "Load Reddit history";
  return redditChecking.value ? "Checking Reddit" : "Sign in to Reddit";
});
