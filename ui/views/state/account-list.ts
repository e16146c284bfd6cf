// Keeping the account list to one live Reddit account: whichever account the service reports last
// goes first, and the other signed-in Reddit accounts give way to it.
import type { CleanupJob, ServiceAccount } from "../../engine/index.ts";

/** True for the id of a signed-in Reddit account. */
export function isRedditLiveId(id: string): boolean {
  return id.startsWith("reddit-live:");
}

/** The list with the account first and every other `reddit-live:` account removed. */
export function withLiveAccountFirst(list: readonly ServiceAccount[], account: ServiceAccount): ServiceAccount[] {
  return [account, ...list.filter((other) => other.id !== account.id && !isRedditLiveId(other.id))];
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
