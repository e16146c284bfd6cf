// The two waits that notice a finished sign-in by polling the local API service: every 1200 ms while
// the shell's sign-in window is open, every 3000 ms while the user signs in in their browser, each
// for at most two minutes. A wait runs while its flag is on and stops at its next step once the flag
// goes off; from then on it writes nothing.
import { batch, effect, untracked } from "@preact/signals";
import { getRedditStatus, isRetryableLocalError } from "../../engine/index.ts";
import { addLog, failureText } from "../state/activity.ts";
import { accountBeforeSignIn } from "../state/connection.ts";
import { store } from "../state/store.ts";
import { queryBrowserSession, sessionSignedIn } from "./browser-session.ts";
import { loadRedditHistory } from "./load-history.ts";
import { sleep } from "./sleep.ts";

/** How long either wait keeps trying. */
export const signInWaitLimitMs = 120_000;
/** Between two checks of the sign-in window wait. */
export const signInWindowPollMs = 1200;
/** Between two checks of the browser sign-in wait. */
export const browserSignInPollMs = 3000;

type StillOn = () => boolean;

async function loadAfterSignIn(accountId: string): Promise<void> {
  store.loading.value = true;
  try {
    await loadRedditHistory(accountId);
  } catch {
    // The wait is over once the sign-in is seen; the panel offers "Load Reddit history" again.
  } finally {
    store.loading.value = false;
  }
}

/** Polls the Reddit status until an account shows up, the limit passes, or `stillOn` says no. */
export async function runSignInWindowWait(stillOn: StillOn): Promise<void> {
  const startedAt = Date.now();
  for (;;) {
    try {
      const status = await getRedditStatus();
      if (!stillOn()) return;
      store.redditStatus.value = status;
      const account = status.account;
      if (account && account.id !== accountBeforeSignIn.peek()) {
        accountBeforeSignIn.value = undefined;
        const name = status.username ?? account.username ?? "";
        batch(() => {
          store.authenticatorOpen.value = false;
          store.connectionError.value = undefined;
          addLog("success", `Reddit connected as u/${name}. Loading posts now.`);
        });
        await loadAfterSignIn(account.id);
        return;
      }
      if (Date.now() - startedAt >= signInWaitLimitMs) {
        batch(() => {
          store.authenticatorOpen.value = false;
          store.connectionError.value =
            "Tidora stopped waiting for Reddit sign-in after two minutes. Open Reddit sign-in again.";
          addLog("warning", "Stopped waiting for the Reddit sign-in window after two minutes.");
        });
        return;
      }
    } catch (failure) {
      if (!stillOn()) return;
      if (Date.now() - startedAt >= signInWaitLimitMs) {
        const text = failureText(failure, "Unable to finish Reddit sign-in.");
        batch(() => {
          store.authenticatorOpen.value = false;
          store.connectionError.value = text;
          addLog("warning", `Reddit sign-in did not finish: ${text}`);
        });
        return;
      }
    }
    await sleep(signInWindowPollMs);
    if (!stillOn()) return;
  }
}

/** Queries the browser sign-in until it is signed in, a lasting error, the limit, or `stillOn` says no. */
export async function runBrowserSignInWait(stillOn: StillOn): Promise<void> {
  const startedAt = Date.now();
  const timeOut = () => {
    batch(() => {
      store.autoImporting.value = false;
      store.connectionError.value = "Reddit sign-in timed out. Open Reddit sign-in again.";
      addLog("warning", "Reddit sign-in timed out after two minutes.");
    });
  };
  for (;;) {
    try {
      const session = await queryBrowserSession(stillOn);
      if (!stillOn()) return;
      const account = session.account;
      if (sessionSignedIn(session) && account) {
        accountBeforeSignIn.value = undefined;
        const as = typeof session.username === "string" && session.username !== "" ? ` as u/${session.username}` : "";
        batch(() => {
          store.autoImporting.value = false;
          store.connectionError.value = undefined;
          addLog("success", `Reddit connected${as}. Loading posts now.`);
        });
        await loadAfterSignIn(account.id);
        return;
      }
      if (Date.now() - startedAt >= signInWaitLimitMs) {
        timeOut();
        return;
      }
      store.connectionError.value = undefined;
    } catch (failure) {
      if (!stillOn()) return;
      const text = failureText(failure, "Unable to import local Reddit session.");
      const timedOut = Date.now() - startedAt >= signInWaitLimitMs;
      if (timedOut) {
        timeOut();
        return;
      }
      if (!isRetryableLocalError(text)) {
        batch(() => {
          store.autoImporting.value = false;
          store.connectionError.value = text;
          addLog("warning", `Reddit sign-in stopped: ${text}`);
        });
        return;
      }
      store.connectionError.value = "Waiting for Reddit sign-in.";
    }
    await sleep(browserSignInPollMs);
    if (!stillOn()) return;
  }
}

/**
 * Runs each wait whenever its flag is switched on. Returns the function that stops both for good
 * (the page closing): they end at their next step.
 */
export function watchSignInWaits(): () => void {
  let closed = false;
  let windowRun = 0;
  let browserRun = 0;
  const stopWindow = effect(() => {
    windowRun += 1;
    if (!store.authenticatorOpen.value) return;
    const run = windowRun;
    untracked(() => void runSignInWindowWait(() => !closed && run === windowRun && store.authenticatorOpen.peek()));
  });
  const stopBrowser = effect(() => {
    browserRun += 1;
    if (!store.autoImporting.value) return;
    const run = browserRun;
    untracked(() => void runBrowserSignInWait(() => !closed && run === browserRun && store.autoImporting.peek()));
  });
  return () => {
    closed = true;
    stopWindow();
    stopBrowser();
  };
}
