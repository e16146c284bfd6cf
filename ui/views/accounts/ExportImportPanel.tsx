import { FileUp, LoaderCircle } from "../kit/icons.tsx";
import { redditConnected } from "../state/connection-state.ts";
import { importExport, importView } from "./export-import.ts";

/** Accounts: importing Reddit's data export, which lists every item, past the listings' cap. */
export function ExportImportPanel() {
  const view = importView.value;
  const busy = view.phase === "sending" || view.phase === "reading" || view.phase === "hydrating";
  const connected = redditConnected.value;
  return (
    <section class="panel export-import-panel" aria-labelledby="export-import-title">
      <div class="panel-head">
        <div>
          <h2 id="export-import-title">Your whole Reddit history</h2>
          <p class="muted">
            Reddit lists at most 1,000 items in each order, so a long history cannot be loaded in full. Reddit's data
            export (request it at reddit.com/settings/data-request) lists every post and comment. Choose its ZIP, or its
            comments.csv and posts.csv; Tidora reads each item back from Reddit and adds those still there.
          </p>
        </div>
      </div>
      <div class="button-row">
        <label
          class={`button button-primary${busy || !connected ? " disabled" : ""}`}
          aria-disabled={busy || !connected}
        >
          {busy ? <LoaderCircle size={16} class="spin" aria-hidden="true" /> : <FileUp size={16} aria-hidden="true" />}
          Import Reddit data export
          <input
            type="file"
            class="visually-hidden"
            accept=".zip,.csv,application/zip,text/csv"
            multiple
            disabled={busy || !connected}
            onChange={(event) => {
              const input = event.currentTarget;
              const files = Array.from(input.files ?? []);
              input.value = "";
              void importExport(files);
            }}
          />
        </label>
      </div>
      {!connected && <p class="muted">Sign in to Reddit first: the export is read back through your account.</p>}
      {view.phase !== "idle" && (
        <div class="import-progress" role="status" aria-live="polite">
          {view.progress !== undefined && view.phase !== "failed" && (
            <progress max={1} value={view.progress} aria-label="Import progress" />
          )}
          <p class={view.phase === "failed" ? "note note-warning" : "muted"}>{view.message}</p>
          {view.problems.length > 0 && (
            <details>
              <summary>{view.problems.length} rows could not be read in full</summary>
              <ul class="import-problems">
                {view.problems.map((problem) => (
                  <li key={problem}>{problem}</li>
                ))}
              </ul>
            </details>
          )}
        </div>
      )}
    </section>
  );
}
