// The actions for moving between screens and choosing the account a cleanup concerns.
import { signal } from "@preact/signals";
import { redditUserOf, selectRedditAccount } from "../../engine/index.ts";
import type { ReportOutcome } from "../../engine/index.ts";
import { addLog, failureText } from "./activity.ts";
import { accountLabel } from "./labels.ts";
import { reportOutcome, reportRunId } from "./run-report.ts";
import { refreshReddit } from "./refresh-reddit.ts";
import { isWorkingPhase } from "./run-types.ts";
import { accountChosen, store } from "./store.ts";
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

/** Why the last choice of another account was refused (a run works), shown under the switcher. */
export const accountChoiceRefused = signal<string | undefined>(undefined);

/**
 * Points the job at an account, keeping dates, action and toggles. Discord accounts get the
 * `message` content type; a `message` type becomes `all` for any other. An unknown id changes nothing.
 * Tidora runs one cleanup at a time: while a run works, another account cannot be chosen (the
 * switcher says so); a paused run of another account steps aside and stays paused. The service is
 * told, so that its calls without an account act for this one.
 */
export function selectAccount(id: string): void {
  const account =
    store.accounts.value.find((entry) => entry.id === id) ?? store.allAccounts.value.find((entry) => entry.id === id);
  if (!account) return;
  const job = store.job.value;
  if (id !== job.filters.accountId && isWorkingPhase(store.runStatus.value.phase)) {
    const running = store.allAccounts.value.find((entry) => entry.id === job.filters.accountId);
    const text = `Tidora runs one cleanup at a time: the run for ${accountLabel(running)} is working. Pause it or let it finish before choosing ${accountLabel(account)}.`;
    accountChoiceRefused.value = text;
    addLog("warning", text);
    return;
  }
  accountChoiceRefused.value = undefined;
  const contentType =
    account.service === "discord" ? "message" : job.filters.contentType === "message" ? "all" : job.filters.contentType;
  store.job.value = {
    ...job,
    filters: { ...job.filters, service: account.service, accountId: account.id, contentType },
  };
  const user = redditUserOf(account.id);
  if (user === "") return;
  void (async () => {
    try {
      await selectRedditAccount(user);
    } catch (failure) {
      addLog("warning", failureText(failure, `Unable to choose ${accountLabel(account)}.`));
    }
    // The status now answers for the chosen account.
    await refreshReddit(true);
    await accountChosen(account.id);
  })();
}

/** Shows the Accounts screen and, at the next frame, scrolls its header to the top. */
export function manageAccounts(): void {
  store.activeView.value = "accounts";
  requestAnimationFrame(() => {
    document.getElementById("account-connections")?.scrollIntoView({ block: "start" });
  });
}
