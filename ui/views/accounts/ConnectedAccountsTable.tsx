import { Search } from "../kit/icons.tsx";
import { serviceLabel } from "../state/labels.ts";
import { manageAccounts } from "../state/navigation.ts";
import { shownAccountStatus } from "../state/sign-in-state.ts";
import { store } from "../state/store.ts";
import { AccountInitial } from "./AccountInitial.tsx";
import { StatusPill } from "./StatusPill.tsx";
import { dateLabel } from "../state/status-words.ts";

/** Home's table of the visible accounts with their counters and last run. */
export function ConnectedAccountsTable() {
  return (
    <section class="panel">
      <div class="panel-head">
        <div>
          <h2>Connected accounts</h2>
          <p class="muted">Keep connected accounts visible before running cleanup.</p>
        </div>
        <button type="button" class="button" onClick={manageAccounts}>
          <Search size={16} aria-hidden="true" />
          Find accounts
        </button>
      </div>
      <div class="table-wrap">
        <table class="table stacking-table">
          <thead>
            <tr>
              <th>Account</th>
              <th>Service</th>
              <th>Status</th>
              <th>Archived</th>
              <th>Deleted</th>
              <th>Last run</th>
            </tr>
          </thead>
          <tbody>
            {store.accounts.value.map((account) => (
              <tr key={account.id}>
                <td>
                  <div class="account-cell">
                    <AccountInitial name={account.displayName} />
                    <div>
                      <strong>{account.displayName}</strong>
                      <div class="muted small">{account.username ?? ""}</div>
                    </div>
                  </div>
                </td>
                <td data-label="Service">{serviceLabel(account.service)}</td>
                <td data-label="Status">
                  <StatusPill status={shownAccountStatus(account)} />
                </td>
                <td data-label="Archived">{account.archivedCount}</td>
                <td data-label="Deleted">{account.deletedCount}</td>
                <td data-label="Last run">{dateLabel(account.lastRunAt)}</td>
              </tr>
            ))}
            {store.accounts.value.length === 0 && (
              <tr>
                <td colSpan={6} class="muted">
                  No connected accounts yet.
                </td>
              </tr>
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}
