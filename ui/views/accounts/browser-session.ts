// Asking the local API service whether the sign-in in the user's browser has finished, and taking
// the signed-in account over into the page when it has.
import { batch } from "@preact/signals";
import { getRedditBrowserSession } from "../../engine/index.ts";
import type { BrowserSessionStatus } from "../../engine/index.ts";
import { withLiveAccountFirst } from "../state/account-list.ts";
import { accountBeforeSignIn } from "../state/connection.ts";
import { refreshReddit } from "../state/refresh-reddit.ts";
import { store } from "../state/store.ts";

/** True when the browser session reports a signed-in account. */
export function sessionSignedIn(session: BrowserSessionStatus): boolean {
  return session.connected === true && session.account !== undefined;
}

/**
 * Queries the browser sign-in; when it is signed in, the account goes first in the account list and
 * the job is pointed at it. `stillWanted` is tested after every await: once it answers no, nothing
 * more is written. Fails with the service's error.
 */
export async function queryBrowserSession(stillWanted: () => boolean = () => true): Promise<BrowserSessionStatus> {
  const answer = await getRedditBrowserSession();
  // While another account is being added, the one already signed in is not the sign-in awaited.
  const before = accountBeforeSignIn.peek();
  const session: BrowserSessionStatus =
    before !== undefined && answer.account?.id === before ? { ...answer, connected: false } : answer;
  if (!stillWanted()) return session;
  await refreshReddit(true);
  const account = session.account;
  if (!sessionSignedIn(session) || !account || !stillWanted()) return session;
  batch(() => {
    store.allAccounts.value = withLiveAccountFirst(store.allAccounts.value, account);
    const job = store.job.value;
    store.job.value = {
      ...job,
      filters: {
        ...job.filters,
        service: "reddit",
        accountId: account.id,
        contentType: job.filters.contentType === "message" ? "all" : job.filters.contentType,
      },
    };
  });
  return session;
}
