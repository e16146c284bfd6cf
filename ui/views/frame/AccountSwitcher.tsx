import { useSignal, useSignalEffect } from "@preact/signals";
import { Check, ChevronDown } from "../kit/icons.tsx";
import { useEffect, useRef } from "preact/hooks";
import { accountLabel, serviceLabel } from "../state/labels.ts";
import { accountChoiceRefused, manageAccounts, selectAccount } from "../state/navigation.ts";
import { isWorkingPhase } from "../state/run-types.ts";
import { ServiceDot } from "./ServiceDot.tsx";
import { shownAccountStatus, shownSelectedAccount } from "../state/sign-in-state.ts";
import { store } from "../state/store.ts";
import { useDismiss } from "../kit/use-dismiss.ts";

/** Moves focus between the menu's entries with the arrow keys, Home and End. */
function moveFocus(menu: HTMLElement, key: string): boolean {
  const entries = [...menu.querySelectorAll<HTMLElement>("[role=menuitem]")];
  if (entries.length === 0) return false;
  const at = entries.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (key === "ArrowDown") next = at < 0 ? 0 : (at + 1) % entries.length;
  else if (key === "ArrowUp") next = at <= 0 ? entries.length - 1 : at - 1;
  else if (key === "Home") next = 0;
  else if (key === "End") next = entries.length - 1;
  else return false;
  entries[next]?.focus();
  return true;
}

/**
 * The top bar's account menu: shows the selected account while it is signed in and lets the user
 * choose another. Escape, a press outside and a change of screen close it.
 */
export function AccountSwitcher() {
  const open = useSignal(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const selected = store.selectedAccount.value;
  const shown = shownSelectedAccount.value;
  useDismiss(open.value, menu, button, () => (open.value = false));
  useSignalEffect(() => {
    void store.activeView.value;
    open.value = false;
  });
  // A refusal holds only while the run it named works.
  const refused = isWorkingPhase(store.runStatus.value.phase) ? accountChoiceRefused.value : undefined;
  useEffect(() => {
    if (open.value) menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [open.value]);
  const close = () => {
    open.value = false;
    button.current?.focus();
  };
  return (
    <div class="account-switcher">
      <button
        ref={button}
        type="button"
        class="switcher-button"
        aria-haspopup="menu"
        aria-expanded={open.value}
        onClick={() => (open.value = !open.value)}
      >
        <ServiceDot service={shown?.service} />
        <span class="switcher-label">{accountLabel(shown)}</span>
        <ChevronDown size={16} aria-hidden="true" />
      </button>
      {open.value && (
        <div
          ref={menu}
          class="switcher-menu"
          role="menu"
          onKeyDown={(event) => {
            if (moveFocus(event.currentTarget, event.key)) event.preventDefault();
            else if (event.key === "Tab") open.value = false;
          }}
        >
          {store.accounts.value.map((account) => (
            <button
              key={account.id}
              type="button"
              role="menuitem"
              class="switcher-entry"
              onClick={() => {
                selectAccount(account.id);
                close();
              }}
            >
              <ServiceDot service={account.service} />
              <span class="switcher-entry-text">
                <strong>{accountLabel(account)}</strong>
                <small class="capitalised">{`${serviceLabel(account.service)} - ${shownAccountStatus(account)}`}</small>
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
      {refused !== undefined && (
        <p class="switcher-refused" role="status">
          {refused}
        </p>
      )}
    </div>
  );
}
