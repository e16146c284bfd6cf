import { LoaderCircle, Play, Sparkles } from "../kit/icons.tsx";
import { SignInButton } from "../kit/SignInButton.tsx";
import { AccountSwitcher } from "./AccountSwitcher.tsx";
import { setActiveView } from "../state/navigation.ts";
import { primaryAction } from "../state/primary-action.ts";
import { dismissServiceNotice } from "../state/service-watch.ts";
import { signInLost } from "../state/sign-in-state.ts";
import { startCleanup, store } from "../state/store.ts";

/** Shows Clean Up with its run status box in view and focused, so the run is where the person looks. */
function showRun(): void {
  setActiveView("cleanup");
  requestAnimationFrame(() => {
    const box = document.querySelector<HTMLElement>(".run-status-box");
    box?.scrollIntoView?.({ block: "nearest" });
    box?.focus({ preventScroll: true });
  });
}

/** The top bar's main button: Resume while a run is paused, the run's progress while one works. */
function PrimaryButton() {
  const action = primaryAction.value;
  if (action.kind === "resume") {
    return (
      <button
        type="button"
        class="button button-primary"
        disabled={action.disabled}
        onClick={() => {
          dismissServiceNotice();
          showRun();
          startCleanup();
        }}
      >
        <Play size={16} aria-hidden="true" />
        Resume cleanup
      </button>
    );
  }
  if (action.kind === "progress") {
    return (
      <button
        type="button"
        class="button button-primary top-run-progress"
        style={{ "--run-percent": `${action.percent}%` }}
        title="Show the run"
        onClick={showRun}
      >
        <LoaderCircle size={16} class="spin" aria-hidden="true" />
        {action.text}
      </button>
    );
  }
  return (
    <button type="button" class="button button-primary" onClick={() => setActiveView("cleanup")}>
      <Sparkles size={16} aria-hidden="true" />
      Start cleanup
    </button>
  );
}

/**
 * The top bar: a quiet badge while Reddit is the sample sandbox, the account switcher, "Sign in to
 * Reddit" while the account in use lost its sign-in, and the main button, which follows the run.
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
      <PrimaryButton />
    </header>
  );
}
