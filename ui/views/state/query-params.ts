// The page address parameters a finished browser sign-in returns with: `?reddit=connected` or
// `?reddit=error&message=...`. Read once when the page starts; anything else is left alone.
import { addLog } from "./activity.ts";
import { store } from "./store.ts";

/** Applies the `reddit` parameter of the address, then removes the query string from it. */
export function handleQueryParameters(location: Location = window.location, history: History = window.history): void {
  const params = new URLSearchParams(location.search);
  const reddit = params.get("reddit");
  if (reddit !== "connected" && reddit !== "error") return;
  store.activeView.value = "accounts";
  if (reddit === "connected") {
    addLog("success", "Reddit connected.");
  } else {
    const message = params.get("message");
    store.connectionError.value = message ?? "Reddit connection failed.";
    addLog("error", `Reddit connection failed: ${message ?? "unknown error"}`);
  }
  history.replaceState(history.state, "", location.pathname);
}
