// The account a paused run names, rebuilt from its job when the account list does not hold it (as
// after a restart, before the service answers), so the top bar and the editor can show it.
import { bareAccountName } from "../../engine/index.ts";
import type { CleanupJob, ServiceAccount } from "../../engine/index.ts";

/**
 * A connected account made from the job's account id, or undefined when the id holds no name.
 * It only stands in as the selected account and is never added to the account list.
 */
export function pausedJobAccount(job: CleanupJob): ServiceAccount | undefined {
  const name = bareAccountName(job.filters.accountId);
  if (name === "") return undefined;
  return {
    id: job.filters.accountId,
    service: job.filters.service,
    username: name,
    displayName: name,
    status: "connected",
    deletedCount: 0,
    archivedCount: 0,
    note: "Recovered from the paused cleanup on this computer.",
  };
}
