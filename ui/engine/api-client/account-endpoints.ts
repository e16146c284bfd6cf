// Calls of the several Reddit accounts the service keeps signed in: the list the account switcher
// shows, choosing the one the calls without an account act for, and signing one account out.

import type { ServiceAccount } from "../records";
import { localApiRequest } from "./request";
import type { JsonObject } from "./types";
import { requireList } from "./endpoints";

/** The signed-in Reddit accounts, in the order they were signed in, and the service's current one. */
export interface RedditAccounts {
  /** Each with `status` "connected", or "needs-auth" when Reddit ended its sign-in. */
  accounts: ServiceAccount[];
  /** The user name the calls without an account act for, if anyone is signed in. */
  current?: string;
}

const post = (body: unknown) => ({ method: "POST", body: JSON.stringify(body) });

/** The user name of a live Reddit account id (`reddit-live:NAME`), else "". */
export function redditUserOf(accountId: string): string {
  return accountId.startsWith("reddit-live:") ? accountId.slice("reddit-live:".length) : "";
}

function accountsOf(answer: JsonObject): RedditAccounts {
  const accounts = requireList<ServiceAccount>(answer, "accounts", "accounts");
  return typeof answer.current === "string" ? { accounts, current: answer.current } : { accounts };
}

/** GET `/api/reddit/accounts`. */
export async function listRedditAccounts(): Promise<RedditAccounts> {
  return accountsOf(await localApiRequest("/api/reddit/accounts"));
}

/** POST `/api/reddit/accounts/select`: the account Clean Up, Saved Copies and Home show. */
export async function selectRedditAccount(username: string): Promise<RedditAccounts> {
  return accountsOf(await localApiRequest("/api/reddit/accounts/select", post({ username })));
}

/** POST `/api/reddit/disconnect` for one account: nothing of another account changes. */
export function disconnectRedditAccount(username: string): Promise<JsonObject> {
  return localApiRequest("/api/reddit/disconnect", post({ username }));
}
