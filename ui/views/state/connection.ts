// Starting a Reddit sign-in: in the user's own browser when the service can open one, otherwise in
// the sign-in window of the desktop shell. The waits in sign-in-waits.ts then watch for the result.
import { batch, signal } from "@preact/signals";
import { openRedditBrowserLogin, startRedditSignIn } from "../../engine/index.ts";
import type { LocalBrowserStatus, RedditConfig } from "../../engine/index.ts";
import { addLog, failureText } from "./activity.ts";
import { refreshReddit } from "./refresh-reddit.ts";
import { store } from "./store.ts";

/**
 * True when sign-in goes through the browser: a browser is available, or the sign-in window cannot
 * be used (no configuration, `loginReady` false, or without `loginReady` not `configured`).
 */
export function prefersBrowserLogin(
  config: RedditConfig | undefined,
  browser: LocalBrowserStatus | undefined,
): boolean {
  if (browser?.available === true) return true;
  if (!config) return true;
  if (config.loginReady !== undefined) return config.loginReady !== true;
  return config.configured !== true;
}

/**
 * The account the service showed when a sign-in started ("Add another" while signed in): the waits
 * look for another one, since the service goes on showing this one until the new sign-in is done.
 */
export const accountBeforeSignIn = signal<string | undefined>(undefined);

/** "Sign in to Reddit" and "Add another": opens the browser login or the sign-in window. */
export async function startConnection(): Promise<void> {
  const status = store.redditStatus.value;
  accountBeforeSignIn.value = status?.connected === true ? status.account?.id : undefined;
  if (prefersBrowserLogin(store.redditConfig.value, store.localBrowserStatus.value)) {
    await openBrowserLogin();
  } else {
    await openSignInWindow();
  }
}

/** Opens the shell's sign-in window; the sign-in window wait runs while it is open. Never fails. */
export async function openSignInWindow(): Promise<void> {
  batch(() => {
    store.connectionError.value = undefined;
    store.autoImporting.value = false;
    store.authenticatorOpen.value = true;
  });
  try {
    await startRedditSignIn();
    addLog("info", "Opened Tidora's Reddit sign-in window.");
  } catch (failure) {
    const text = failureText(failure, "Unable to open Reddit sign-in.");
    batch(() => {
      store.authenticatorOpen.value = false;
      store.connectionError.value = text;
      addLog("error", text);
    });
  }
}

/** Has the service open Reddit's login in a browser; the browser wait runs afterwards. Never fails. */
export async function openBrowserLogin(): Promise<void> {
  batch(() => {
    store.localBrowserLoading.value = true;
    store.connectionError.value = undefined;
  });
  try {
    const opened = await openRedditBrowserLogin();
    await refreshReddit(true);
    store.autoImporting.value = true;
    if (opened.loginMode === "trusted-browser") {
      const browser = typeof opened.browser === "string" && opened.browser !== "" ? opened.browser : "your browser";
      addLog("success", `Opened Reddit in ${browser}.`);
    } else if (opened.reused === true) {
      addLog("success", "Opened the existing Reddit sign-in window.");
    } else {
      addLog("success", "Opened a Reddit sign-in window.");
    }
  } catch (failure) {
    const text = failureText(failure, "Unable to open local Reddit login.");
    batch(() => {
      store.connectionError.value = text;
      addLog("error", text);
    });
  } finally {
    store.localBrowserLoading.value = false;
  }
}
