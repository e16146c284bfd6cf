// Saving a file the service made (an export, a report) as the person's download: the browser saves
// the Blob through a temporary <a download>; the desktop shell hands it to its save dialog and says
// afterwards where the file went.
import { isInsideDesktopShell, onDownloadEnded } from "../../engine/index.ts";

/** Saves the Blob under the name through a temporary link; the address is freed afterwards. */
export function saveBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/**
 * Saves the Blob under `name` and answers the sentence that says what became of it; in the desktop
 * shell `later` is told again once its save dialog has ended, naming the folder or why nothing was saved.
 */
export function saveFile(blob: Blob, name: string, later: (text: string, error: boolean) => void): string {
  if (isInsideDesktopShell()) {
    const stop = onDownloadEnded((ended) => {
      if (ended.name !== name) return;
      stop();
      if (ended.saved) later(`Saved ${name} to ${ended.path}.`, false);
      else if (ended.error === "cancelled") later(`Nothing was saved: the save dialog was closed.`, false);
      else later(`${name} could not be saved: ${ended.error}.`, true);
    });
  }
  saveBlob(blob, name);
  return isInsideDesktopShell()
    ? `Choose where to keep ${name} in the save dialog.`
    : `Saved ${name} to your downloads.`;
}
