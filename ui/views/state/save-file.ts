// Saving a file the service made (an export, a report) as the person's download: the browser saves
// the Blob through a temporary <a download>; the desktop shell hands it to its save dialog.
import { isInsideDesktopShell } from "../../engine/index.ts";

/** Saves the Blob under `name` and answers the sentence that says what became of it. */
export function saveFile(blob: Blob, name: string): string {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
  return isInsideDesktopShell()
    ? `${name} is ready: choose where to keep it in the save dialog.`
    : `Saved ${name} to your downloads.`;
}
