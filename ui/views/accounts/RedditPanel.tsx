import { CircleCheck, Download, LoaderCircle, LogIn, LogOut, RefreshCw, UserPlus } from "../kit/icons.tsx";
import { store } from "../state/store.ts";
import { redditChecking, redditConnected, primaryLabel } from "../state/connection-state.ts";
import { startConnection } from "../state/connection.ts";
import { disconnect, loadItems, refreshConnection } from "./panel-actions.ts";
import { StatusPill } from "./StatusPill.tsx";

/** The Reddit connection panel of Home and Accounts: sign in, load history, refresh, disconnect. */
export function RedditPanel() {
  const status = store.redditStatus.value;
  const connected = redditConnected.value;
  const checking = redditChecking.value;
  const loading = store.loading.value;
  const processing = store.processingMessage.value;
  const account = status?.account;
  return (
    <section class="panel reddit-panel">
      <div class="panel-head">
        <div>
          <h2>Reddit</h2>
          <p class="muted">
            {connected ? `Connected as u/${status?.username ?? ""}.` : "Sign in to Reddit, then return here."}
          </p>
        </div>
        {connected ? (
          <StatusPill status="connected" tone="connected" />
        ) : (
          <StatusPill status={checking ? "checking" : "sign in"} tone="needs-auth" />
        )}
      </div>
      {connected && account && (
        <div class="account-box">
          <CircleCheck size={18} aria-hidden="true" />
          <div>
            <strong>Connected account</strong>
            <div class="muted">u/{status?.username ?? account.username ?? ""}</div>
          </div>
        </div>
      )}
      {!connected && (
        <div class="steps-box" role="group" aria-label="Reddit connection steps">
          <strong>Sign in to Reddit.</strong>
          <span>After sign-in, load your Reddit history.</span>
        </div>
      )}
      {store.connectionError.value !== undefined && !connected && (
        <p class="note note-warning" role="status">
          Still checking Reddit sign-in.
        </p>
      )}
      {processing !== undefined && (
        <div class="processing-note" role="status" aria-live="polite">
          <LoaderCircle size={16} class="spin" aria-hidden="true" />
          <span>{processing}</span>
          <span class="track" aria-hidden="true">
            <span class="track-bar" />
          </span>
        </div>
      )}
      <div class="button-row">
        {connected ? (
          <>
            <button type="button" class="button button-primary" disabled={loading} onClick={() => void loadItems()}>
              {loading ? (
                <LoaderCircle size={16} class="spin" aria-hidden="true" />
              ) : (
                <Download size={16} aria-hidden="true" />
              )}
              {primaryLabel.value}
            </button>
            <button type="button" class="button" disabled={checking} onClick={() => void startConnection()}>
              <UserPlus size={16} aria-hidden="true" />
              Add another
            </button>
            <button type="button" class="button" disabled={loading} onClick={() => void disconnect()}>
              <LogOut size={16} aria-hidden="true" />
              Disconnect
            </button>
          </>
        ) : (
          <button
            type="button"
            class="button button-primary"
            disabled={checking}
            onClick={() => void startConnection()}
          >
            {checking ? (
              <LoaderCircle size={16} class="spin" aria-hidden="true" />
            ) : (
              <LogIn size={16} aria-hidden="true" />
            )}
            {primaryLabel.value}
          </button>
        )}
        <button type="button" class="button" disabled={loading} onClick={() => void refreshConnection()}>
          <RefreshCw size={16} aria-hidden="true" />
          Refresh
        </button>
      </div>
    </section>
  );
}
