// Saving a file the service made (an export, a report) as the person's download: the browser saves
// the Blob through a temporary <a download>; the desktop shell hands it to its save dialog and then
// says where the file went, or that nothing was saved.
import { isInsideDesktopShell, onDownloadEnded } from "../../engine/index.ts";
import type { DownloadEnded } from "../../engine/index.ts";

// The shell's answer is awaited for the file offered last only.
let stopWaiting: (() => void) | undefined;

function waitForShell(name: string, onEnded: (ended: DownloadEnded) => void): void {
  stopWaiting?.();
  const stop = onDownloadEnded((ended) => {
    if (ended.name !== name) return;
    stop();
    if (stopWaiting === stop) stopWaiting = undefined;
    onEnded(ended);
  });
  stopWaiting = stop;
}

/**
 * Saves the Blob under `name` and answers the sentence that says what became of it. In the desktop
 * shell the save dialog decides; `onEnded` then hears where the file went (or why nothing was saved).
 */
export function saveFile(blob: Blob, name: string, onEnded?: (ended: DownloadEnded) => void): string {
  const inShell = isInsideDesktopShell();
  if (inShell && onEnded) waitForShell(name, onEnded);
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
  return inShell ? `${name} is ready: choose where to keep it in the save dialog.` : `Saved ${name} to your downloads.`;
}

/** The shell's answer about a saved file as a note: where it went, a closed dialog, or the failure. */
export function savedNote(ended: DownloadEnded, what: string): { error: boolean; text: string } {
  if (ended.saved) return { error: false, text: `Saved ${what} to ${ended.path}.` };
  if (ended.error === "cancelled") {
    return { error: false, text: `Nothing was saved: the save dialog was closed. Save again to keep ${what}.` };
  }
  return { error: true, text: `${what.charAt(0).toUpperCase()}${what.slice(1)} could not be saved: ${ended.error}.` };
}
