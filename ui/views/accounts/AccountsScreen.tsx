import { CircleCheck } from "lucide-preact";
import { serviceLabel } from "../frame/labels.ts";
import { store } from "../frame/store.ts";
import { AccountInitial } from "./AccountInitial.tsx";
import { ExportImportPanel } from "./ExportImportPanel.tsx";
import { RedditPanel } from "./RedditPanel.tsx";
import { StatusPill } from "./StatusPill.tsx";

/** Accounts: how to add an account, the Reddit panel and the cards of the available accounts. */
export function AccountsScreen() {
  return (
    <div class="accounts-screen">
      <header class="screen-header" id="account-connections">
        <h1>Add account</h1>
        <p class="muted">Log in to Reddit, then load the posts and comments you want to review.</p>
      </header>
      <RedditPanel />
      <ExportImportPanel />
      <section class="panel">
        <div class="panel-head">
          <div>
            <h2>Connected accounts</h2>
            <p class="muted">Accounts already available for cleanup.</p>
          </div>
        </div>
        {store.accounts.value.length === 0 && <p class="muted">No connected accounts yet.</p>}
        <div class="account-grid">
          {store.accounts.value.map((account) => (
            <article key={account.id} class="account-card">
              <div class="account-card-top">
                <AccountInitial name={account.displayName} />
                <StatusPill status={account.status} />
              </div>
              {account.status === "connected" && (
                <div class="connected-line">
                  <CircleCheck size={14} aria-hidden="true" />
                  Connected account
                </div>
              )}
              <h3>{account.displayName}</h3>
              <div class="muted">{serviceLabel(account.service)}</div>
            </article>
          ))}
        </div>
      </section>
    </div>
  );
}
