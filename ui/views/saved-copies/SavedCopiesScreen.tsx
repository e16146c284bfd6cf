// The Saved Copies screen: every copy Tidora saved before changing or deleting content, a page at
// a time from the service, with a search the service runs over all of them, then the activity log
// and the run diagnostics. The search belongs to the screen and starts empty each time it is shown.
import { Archive, ChevronLeft, ChevronRight, Search } from "../kit/icons.tsx";
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { pluralize } from "../state/labels.ts";
import { ActivityLogPanel } from "./ActivityLogPanel.tsx";
import { CheckAgainPanel } from "./CheckAgainPanel.tsx";
import { ExportCopies } from "./ExportCopies.tsx";
import { restoreNote } from "./restore-run.ts";
import { RunDiagnostics } from "./RunDiagnostics.tsx";
import { SavedCopiesTable } from "./SavedCopiesTable.tsx";
// Registers the start-up load of saved copies and job logs with the page.
import "./load-local-history.ts";
import { SAVED_COPIES_PAGE_SIZE, useSavedCopyPages } from "./saved-copy-pages.ts";
import "./saved-copies.css";

/** The Saved Copies screen; `runReport`, the last run's report drawn by the run display, is placed by the frame. */
export function SavedCopiesScreen({ runReport }: { runReport?: ComponentChildren }) {
  const [query, setQuery] = useState("");
  const pages = useSavedCopyPages(query);
  const shown = pages.records;
  const total = pages.total ?? shown.length;
  const first = pages.pageIndex * SAVED_COPIES_PAGE_SIZE + 1;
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
            <p>{`${pluralize(shown.length, "copy", "copies")} shown from ${pluralize(total, "saved copy", "saved copies")}.`}</p>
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
        <ExportCopies query={query} total={total} records={shown} />
        {restoreNote.value !== undefined && (
          <p class="field-error" role="alert">
            {restoreNote.value}
          </p>
        )}
        <SavedCopiesTable records={shown} savedCount={total} />
        {pages.pageIndex > 0 || pages.hasOlder ? (
          <nav class="saved-copies-pages" aria-label="Pages of saved copies">
            <button type="button" class="button" disabled={pages.pageIndex === 0} onClick={() => pages.newer()}>
              <ChevronLeft size={16} aria-hidden="true" />
              Newer
            </button>
            <span>{shown.length > 0 ? `Copies ${first}–${first + shown.length - 1}` : "No copies on this page"}</span>
            <button type="button" class="button" disabled={!pages.hasOlder} onClick={() => pages.older()}>
              Older
              <ChevronRight size={16} aria-hidden="true" />
            </button>
          </nav>
        ) : null}
      </section>
      {runReport}
      <CheckAgainPanel />
      <ActivityLogPanel />
      <RunDiagnostics />
    </div>
  );
}
