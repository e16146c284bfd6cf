import { useSignal } from "@preact/signals";
import { Check, ChevronDown } from "lucide-preact";
import { accountLabel, serviceLabel } from "./labels.ts";
import { manageAccounts, selectAccount } from "./navigation.ts";
import { ServiceDot } from "./ServiceDot.tsx";
import { store } from "./store.ts";

/** The top bar's account menu: shows the selected account and lets the user choose another. */
export function AccountSwitcher() {
  const open = useSignal(false);
  const selected = store.selectedAccount.value;
  return (
    <div class="account-switcher">
      <button
        type="button"
        class="switcher-button"
        aria-haspopup="menu"
        aria-expanded={open.value}
        onClick={() => (open.value = !open.value)}
      >
        <ServiceDot service={selected?.service} />
        <span class="switcher-label">{accountLabel(selected)}</span>
        <ChevronDown size={16} aria-hidden="true" />
      </button>
      {open.value && (
        <div class="switcher-menu" role="menu">
          {store.accounts.value.map((account) => (
            <button
              key={account.id}
              type="button"
              role="menuitem"
              class="switcher-entry"
              onClick={() => {
                selectAccount(account.id);
                open.value = false;
              }}
            >
              <ServiceDot service={account.service} />
              <span class="switcher-entry-text">
                <strong>{accountLabel(account)}</strong>
                <small class="capitalised">{`${serviceLabel(account.service)} - ${account.status}`}</small>
              </span>
              {selected?.id === account.id && <Check size={16} class="switcher-check" aria-label="Selected" />}
            </button>
          ))}
          <button
            type="button"
            role="menuitem"
            class="switcher-entry switcher-manage"
            onClick={() => {
              open.value = false;
              manageAccounts();
            }}
          >
            Manage accounts
          </button>
        </div>
      )}
    </div>
  );
}
