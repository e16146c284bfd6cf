// Importing Reddit's data export as the page shows it: the engine sends the chosen files to the
// service in slices and follows the service while it reads them and reads every item back from
// Reddit; this module turns that progress into what the Accounts screen shows. The state lives
// here, not in a screen, so the import goes on while the person uses other screens; a page
// started while an import runs picks its progress up again.
import { signal } from "@preact/signals";
import { followImport, getImportStatus, importStillReading, sendExportFiles } from "../../engine/index.ts";
import type { ImportStatus } from "../../engine/index.ts";
import { addLog, failureText } from "../state/activity.ts";
import { store } from "../state/store.ts";
import { loadRedditHistory } from "./load-history.ts";

/** What the page shows of the import. */
export interface ImportView {
  /** idle, sending, reading, hydrating, done or failed. */
  phase: string;
  /** 0 to 1 for the bar; absent while the length is unknown. */
  progress?: number;
  /** One line a person can read. */
  message: string;
  /** Problems with single rows (file and row named). */
  problems: string[];
}

export const importView = signal<ImportView>({ phase: "idle", message: "", problems: [] });

let following = false;

/** "about 3 minutes left" and the like. */
export function timeLeftText(seconds: number): string {
  if (seconds < 60) return "less than a minute left";
  const minutes = Math.round(seconds / 60);
  if (minutes < 90) return `about ${minutes} minute${minutes === 1 ? "" : "s"} left`;
  return `about ${Math.round(minutes / 60)} hours left`;
}

/** The page's view of a status the service answered. */
export function viewOfStatus(status: ImportStatus): ImportView {
  const problems = status.problems ?? [];
  const more = (status.problemCount ?? 0) - problems.length;
  const shownProblems = more > 0 ? [...problems, `… and ${more} more rows like these.`] : problems;
  const inventory = status.inventory ?? {};
  const leftOut = (status.ignored ?? []).map((line) => ` ${line}`).join("");
  switch (status.phase) {
    case "receiving":
      return {
        phase: "sending",
        message: "The import was interrupted while the files were being sent. Choose the same files again to carry on.",
        problems: [],
      };
    case "reading":
      return {
        phase: "reading",
        message: `Reading the export: ${(status.rowsRead ?? 0).toLocaleString("en-US")} rows so far.`,
        problems: [],
      };
    case "hydrating": {
      const total = status.total ?? 0;
      const checked = status.checked ?? 0;
      const eta = status.etaSeconds !== undefined ? ` · ${timeLeftText(status.etaSeconds)}` : "";
      const message =
        status.waiting ??
        `Reading your items back from Reddit: ${checked.toLocaleString("en-US")} of ${total.toLocaleString("en-US")}${eta}.`;
      return {
        phase: "hydrating",
        progress: total > 0 ? checked / total : undefined,
        message,
        problems: shownProblems,
      };
    }
    case "done": {
      const live = inventory["live"] ?? 0;
      const gone = (inventory["deleted"] ?? 0) + (inventory["missing"] ?? 0);
      const foreign = inventory["foreign"] ?? 0;
      const message =
        `Imported ${(status.rows ?? 0).toLocaleString("en-US")} rows of your data export: ${live.toLocaleString("en-US")} items are still on Reddit, ` +
        `${gone.toLocaleString("en-US")} are already deleted` +
        (foreign > 0 ? `, and ${foreign.toLocaleString("en-US")} are not yours (set aside)` : "") +
        "." +
        leftOut;
      return { phase: "done", progress: 1, message, problems: shownProblems };
    }
    case "failed":
      return { phase: "failed", message: status.error ?? "The import failed.", problems: shownProblems };
    default:
      return { phase: "idle", message: "", problems: [] };
  }
}

async function follow(): Promise<void> {
  if (following) return;
  following = true;
  try {
    const status = await followImport((next) => {
      importView.value = viewOfStatus(next);
    });
    if (status.phase === "done") {
      addLog("success", importView.value.message);
      // Bring the found items into Clean Up, unless a run is under way.
      if (store.runStatus.value.phase === "idle" && store.redditStatus.value?.account) {
        await loadRedditHistory(store.redditStatus.value.account.id, { keepFilters: true, showCleanUp: false });
      }
    } else if (status.phase === "failed") {
      addLog("error", importView.value.message);
    }
  } catch (failure) {
    importView.value = {
      phase: "failed",
      message: failureText(failure, "Tidora lost track of the import."),
      problems: [],
    };
  } finally {
    following = false;
  }
}

/** Sends the chosen files (a ZIP, or comments.csv and posts.csv) and follows the import. */
export async function importExport(files: File[]): Promise<void> {
  if (files.length === 0) return;
  try {
    importView.value = { phase: "sending", progress: 0, message: "Sending the export to Tidora…", problems: [] };
    const reading = await sendExportFiles(files, ({ sent, total, fileName }) => {
      const part = total > 0 ? sent / total : 1;
      importView.value = {
        phase: "sending",
        progress: part,
        message: `Sending ${fileName} to Tidora: ${Math.round(part * 100)} %.`,
        problems: [],
      };
    });
    importView.value = viewOfStatus(reading);
    await follow();
  } catch (failure) {
    importView.value = {
      phase: "failed",
      message: failureText(failure, "The export could not be imported."),
      problems: [],
    };
    addLog("error", importView.value.message);
  }
}

/** Picks up an import that runs in the service (after a restart of the page or the service). */
export async function resumeImportProgress(): Promise<void> {
  try {
    const status = await getImportStatus();
    importView.value = viewOfStatus(status);
    if (importStillReading(status)) void follow();
  } catch {
    // No service yet: the panel stays idle; the person can start the import again.
  }
}
