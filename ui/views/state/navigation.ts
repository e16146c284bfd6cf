// The actions for moving between screens and choosing the account a cleanup concerns.
import type { ReportOutcome } from "../../engine/index.ts";
import { reportOutcome, reportRunId } from "./run-report.ts";
import { store } from "./store.ts";
import type { SectionId } from "./store.ts";

/** Shows a section's screen. */
export function setActiveView(view: SectionId): void {
  store.activeView.value = view;
}

/**
 * Shows a run's report, listing the items of `outcome` (every item unless given). Every "Run report"
 * and "see why" link of the page comes here; without a run it shows Saved Copies, which lists the
 * runs and their reports.
 */
export function openRunReport(runId: number | undefined, outcome: ReportOutcome | "all" = "all"): void {
  if (runId === undefined) {
    setActiveView("archive");
    return;
  }
  reportRunId.value = runId;
  reportOutcome.value = outcome;
  setActiveView("report");
}

/**
 * Points the job at an account, keeping dates, action and toggles. Discord accounts get the
 * `message` content type; a `message` type becomes `all` for any other. An unknown id changes nothing.
 */
export function selectAccount(id: string): void {
  const account =
    store.accounts.value.find((entry) => entry.id === id) ?? store.allAccounts.value.find((entry) => entry.id === id);
  if (!account) return;
  const job = store.job.value;
  const contentType =
    account.service === "discord" ? "message" : job.filters.contentType === "message" ? "all" : job.filters.contentType;
  store.job.value = {
    ...job,
    filters: { ...job.filters, service: account.service, accountId: account.id, contentType },
  };
}

/** Shows the Accounts screen and, at the next frame, scrolls its header to the top. */
export function manageAccounts(): void {
  store.activeView.value = "accounts";
  requestAnimationFrame(() => {
    document.getElementById("account-connections")?.scrollIntoView({ block: "start" });
  });
}
