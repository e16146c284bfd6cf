import { LoaderCircle, LogIn } from "./icons.tsx";
import { redditChecking } from "../state/connection-state.ts";
import { startConnection } from "../state/connection.ts";

/** "Sign in to Reddit" where a lost sign-in blocks the way; starts a connection in place. */
export function SignInButton({ compact = false }: { compact?: boolean }) {
  const checking = redditChecking.value;
  return (
    <button
      type="button"
      class={compact ? "button sign-in-button" : "button button-primary"}
      disabled={checking}
      onClick={() => void startConnection()}
    >
      {checking ? <LoaderCircle size={16} class="spin" aria-hidden="true" /> : <LogIn size={16} aria-hidden="true" />}
      Sign in to Reddit
    </button>
  );
}
