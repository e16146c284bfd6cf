import { Sparkles } from "./icons.tsx";
import { SignInButton } from "../accounts/SignInButton.tsx";
import { AccountSwitcher } from "./AccountSwitcher.tsx";
import { setActiveView } from "../state/navigation.ts";
import { signInLost } from "../state/sign-in-state.ts";
import { store } from "../state/store.ts";

/**
 * The top bar: a quiet badge while Reddit is the sample sandbox, the account switcher, "Sign in to
 * Reddit" while the account in use lost its sign-in, and the shortcut to Clean Up.
 */
export function TopBar() {
  const sandbox = store.redditConfig.value?.["sandbox"] === true;
  return (
    <header class="top-bar">
      {sandbox && (
        <span
          class="sample-badge"
          title="Reddit here is a local stand-in with sample data; no real account is touched."
        >
          Sample data
        </span>
      )}
      <AccountSwitcher />
      {signInLost.value && <SignInButton compact />}
      <button type="button" class="button button-primary" onClick={() => setActiveView("cleanup")}>
        <Sparkles size={16} aria-hidden="true" />
        Start cleanup
      </button>
    </header>
  );
}
