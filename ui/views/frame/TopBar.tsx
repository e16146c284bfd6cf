import { Sparkles } from "lucide-preact";
import { AccountSwitcher } from "./AccountSwitcher.tsx";
import { setActiveView } from "./navigation.ts";

/** The top bar: account switcher and the shortcut to Clean Up. */
export function TopBar() {
  return (
    <header class="top-bar">
      <AccountSwitcher />
      <button type="button" class="button button-primary" onClick={() => setActiveView("cleanup")}>
        <Sparkles size={16} aria-hidden="true" />
        Start cleanup
      </button>
    </header>
  );
}
