import { CircleCheck, KeyRound } from "../kit/icons.tsx";
import { serviceLabel } from "../state/labels.ts";
import { shownAccountStatus } from "../state/sign-in-state.ts";
import { store } from "../state/store.ts";
import { AccountInitial } from "./AccountInitial.tsx";
import { ExportImportPanel } from "./ExportImportPanel.tsx";
import { RedditPanel } from "./RedditPanel.tsx";
import { StatusPill } from "./StatusPill.tsx";
import { redditConnected } from "../state/connection-state.ts";

/** Accounts: how to add an account, the Reddit panel and the cards of the available accounts. */
export function AccountsScreen() {
  // Once an account is signed in the screen is about that account, not about adding one.
  const connected = redditConnected.value;
  return (
    <div class="accounts-screen">
      <header class="screen-header" id="account-connections">
        <h1>{connected ? "Accounts" : "Add account"}</h1>
        <p class="muted">
          {connected
            ? "Your Reddit account is signed in. Load its history below, or add another account."
            : "Log in to Reddit, then load the posts and comments you want to review."}
        </p>
      </header>
      {store.redditConfig.value?.["tokenStorage"] === "memory" && (
        <p class="note note-info memory-note" role="note">
          <KeyRound size={16} aria-hidden="true" />
          <span>
            No system keyring is available, so Tidora keeps your Reddit sign-in in memory only. When Tidora or its local
            service restarts, you sign in to Reddit again; a paused run waits for that.
          </span>
        </p>
      )}
      {!connected && typeof store.redditConfig.value?.keyringNote === "string" && (
        <p class="note note-info keyring-note" role="note">
          <KeyRound size={16} aria-hidden="true" />
          <span>{store.redditConfig.value.keyringNote}</span>
        </p>
      )}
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
                <StatusPill status={shownAccountStatus(account)} />
              </div>
              {shownAccountStatus(account) === "connected" && (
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
