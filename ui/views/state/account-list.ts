// The page's account list as the service keeps its signed-in Reddit accounts: several may be signed
// in at once, each one entry, in the service's order.
import type { CleanupJob, ServiceAccount } from "../../engine/index.ts";

/** True for the id of a signed-in Reddit account. */
export function isRedditLiveId(id: string): boolean {
  return id.startsWith("reddit-live:");
}

/**
 * The list with the account in it: in the place of the entry with its id, or first when it is new.
 * Other signed-in accounts stay.
 */
export function withLiveAccountFirst(list: readonly ServiceAccount[], account: ServiceAccount): ServiceAccount[] {
  if (!list.some((other) => other.id === account.id)) return [account, ...list];
  return list.map((other) => (other.id === account.id ? account : other));
}

/**
 * The list with its signed-in Reddit accounts replaced by the service's (`live`, in its order,
 * first); other services' accounts follow as they were.
 */
export function withLiveAccounts(list: readonly ServiceAccount[], live: readonly ServiceAccount[]): ServiceAccount[] {
  return [...live, ...list.filter((other) => !isRedditLiveId(other.id))];
}

/** The list with every connected `reddit-live:` account marked "needs-auth"; the same list when none is. */
export function withLiveAccountsSignedOut(list: readonly ServiceAccount[]): ServiceAccount[] {
  if (!list.some((account) => isRedditLiveId(account.id) && account.status === "connected"))
    return list as ServiceAccount[];
  return list.map((account) =>
    isRedditLiveId(account.id) && account.status === "connected" ? { ...account, status: "needs-auth" } : account,
  );
}

/**
 * The job pointed at a signed-in Reddit account when it names none yet; a `message` content type,
 * which Reddit has no items of, becomes `all`. A job that already names an account is returned as is.
 */
export function adoptAccountIfUnset(job: CleanupJob, account: ServiceAccount): CleanupJob {
  if (job.filters.service !== "reddit" || job.filters.accountId !== "") return job;
  return {
    ...job,
    filters: {
      ...job.filters,
      accountId: account.id,
      contentType: job.filters.contentType === "message" ? "all" : job.filters.contentType,
    },
  };
}
