// The Saved Copies screen: every copy Tidora saved before changing or deleting content, with a
// live search, then the activity log and the run diagnostics. The search belongs to the screen and
// starts empty each time the screen is shown.
import { Archive, Search } from "lucide-preact";
import { useState } from "preact/hooks";
import { pluralize } from "../frame/labels.ts";
import { store } from "../frame/store.ts";
import { ActivityLogPanel } from "./ActivityLogPanel.tsx";
import { ExportCopies } from "./ExportCopies.tsx";
import { restoreNote } from "./restore-run.ts";
import { RunDiagnostics } from "./RunDiagnostics.tsx";
import { SavedCopiesTable } from "./SavedCopiesTable.tsx";
// Registers the start-up load of saved copies and job logs with the page.
import "./load-local-history.ts";
import { searchSavedCopies } from "./saved-copy-search.ts";
import "./saved-copies.css";

/** The Saved Copies screen. */
export function SavedCopiesScreen() {
  const [query, setQuery] = useState("");
  const all = store.savedCopies.value;
  const shown = searchSavedCopies(all, query);
  return (
    <div class="saved-copies-screen">
      <section class="panel saved-copies-panel" aria-labelledby="saved-copies-title">
        <header class="panel-head">
          <h1 id="saved-copies-title">Saved copies</h1>
          <p>Everything Tidora saved before changing or deleting content.</p>
        </header>
        <div class="saved-copies-summary">
          <span class="saved-copies-summary-mark" aria-hidden="true">
            <Archive size={20} />
          </span>
          <div>
            <strong>Tidora saved copies</strong>
            <p>{`${pluralize(shown.length, "copy", "copies")} shown from ${pluralize(all.length, "saved copy", "saved copies")}.`}</p>
          </div>
        </div>
        <label class="saved-copies-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            aria-label="Search saved copies"
            placeholder="Search text, subreddit, or action"
            value={query}
            onInput={(event) => setQuery(event.currentTarget.value)}
          />
        </label>
        <ExportCopies query={query} shown={shown.length} records={shown} />
        {restoreNote.value !== undefined && <p class="field-error" role="alert">{restoreNote.value}</p>}
        <SavedCopiesTable records={shown} savedCount={all.length} />
      </section>
      <ActivityLogPanel />
      <RunDiagnostics />
    </div>
  );
}
