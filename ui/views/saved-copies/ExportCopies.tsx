// "Export" on Saved Copies: the copies shown (all, or all those the search finds) as one file, streamed
// from the service and saved as a download. The page fetches the file with the app's own headers
// (the service refuses a bare navigation), so the browser saves a Blob through an <a download>, and
// the desktop shell asks where to save it.
import { signal } from "@preact/signals";
import { Download } from "../kit/icons.tsx";
import { exportSavedCopies, isInsideDesktopShell, savedCopyExportFileNames } from "../../engine/index.ts";
import type { ArchiveRecord, DownloadEnded, ExportFormat } from "../../engine/index.ts";
import { saveFile } from "../state/save-file.ts";
import { RestoreShown } from "./RestoreShown.tsx";
import { copiesAccount } from "./saved-copy-pages.ts";

const format = signal<ExportFormat>("html");
const working = signal(false);
const message = signal<{ error: boolean; text: string } | undefined>(undefined);

/** The export's line once the desktop shell says what became of the file. */
function exportEndNote(ended: DownloadEnded, what: string, form: string): { error: boolean; text: string } {
  if (ended.saved) return { error: false, text: `Exported ${what} as ${form} to ${ended.path}.` };
  if (ended.error === "cancelled") {
    return { error: false, text: `Nothing was saved: the save dialog was closed. Export again to save ${what}.` };
  }
  return { error: true, text: `The export could not be saved: ${ended.error}.` };
}

async function runExport(query: string, total: number): Promise<void> {
  working.value = true;
  message.value = undefined;
  try {
    const blob = await exportSavedCopies(format.value, query, copiesAccount());
    const name = savedCopyExportFileNames[format.value];
    const form = format.value.toUpperCase();
    const what =
      query.trim() !== ""
        ? `the copies that match \u201c${query.trim()}\u201d`
        : total === 1
          ? "1 copy"
          : `${total} copies`;
    // In the desktop shell the file goes on to its save dialog, and the shell says where it went;
    // in a browser it is a download of that name.
    const inShell = isInsideDesktopShell();
    saveFile(blob, name, (ended) => (message.value = exportEndNote(ended, what, form)));
    const where = inShell ? "; choose where to keep the file in the save dialog" : ` to your downloads as ${name}`;
    message.value = { error: false, text: `Exported ${what} as ${form}${where}.` };
  } catch (error) {
    message.value = {
      error: true,
      text: `The export failed: ${error instanceof Error ? error.message : String(error)}`,
    };
  } finally {
    working.value = false;
  }
}

/**
 * The format choice and the "Export" button for the copies the screen's search finds on every page
 * (`total` is the count of all copies), and the restore of the copies on the page (`records`).
 */
export function ExportCopies({
  query,
  total,
  records,
}: {
  query: string;
  total: number;
  records: readonly ArchiveRecord[];
}) {
  const note = message.value;
  return (
    <div class="export-copies">
      <label class="export-format">
        <span>Export as</span>
        <select
          aria-label="Export format"
          value={format.value}
          onChange={(event) => (format.value = event.currentTarget.value as ExportFormat)}
        >
          <option value="html">Web page (HTML)</option>
          <option value="csv">Spreadsheet (CSV)</option>
          <option value="json">Data (JSON)</option>
        </select>
      </label>
      <button
        type="button"
        class="button"
        disabled={working.value || records.length === 0}
        onClick={() => void runExport(query, total)}
      >
        <Download size={16} aria-hidden="true" />
        {working.value ? "Exporting..." : "Export"}
      </button>
      <RestoreShown records={records} />
      {note !== undefined && (
        <span class={note.error ? "field-error" : "muted"} role={note.error ? "alert" : "status"}>
          {note.text}
        </span>
      )}
    </div>
  );
}
