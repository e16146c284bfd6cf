// The one road to the desktop shell: its command bridge, which the shell defines on the page
// before any script runs. Outside the desktop shell (a browser, the tests) there is no bridge.

/** The shell's command bridge: calls a shell command; rejects with the shell's message string. */
export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  // Defined by the desktop shell's start-up script; absent everywhere else.
  var __TIDORA_BRIDGE__: ShellBridge | undefined;
}

/** The shell's command bridge, or undefined when the interface is not running inside the shell. */
export function shellBridge(): ShellBridge | undefined {
  return globalThis.__TIDORA_BRIDGE__;
}

/** True when the interface runs inside the desktop shell. */
export function isInsideDesktopShell(): boolean {
  return shellBridge() !== undefined;
}

/** Why the local service is down for good, as the shell tells it once its restarts are spent. */
export interface ServiceFailure {
  /** What went wrong, in a sentence. */
  error: string;
  /** Which file or folder to move or mend, or where to read more. */
  wayOut: string;
}

/**
 * Asks the desktop shell why the local service is down: its last error and the way out once the
 * shell stopped starting it again; undefined while it runs or restarts, outside the shell, or when
 * the shell cannot say (an older shell without the command).
 */
export async function readServiceFailure(): Promise<ServiceFailure | undefined> {
  const bridge = shellBridge();
  if (bridge === undefined) return undefined;
  try {
    const answer = (await bridge.invoke("service_failure", {})) as Partial<ServiceFailure> | null;
    if (answer === null || typeof answer !== "object") return undefined;
    if (typeof answer.error !== "string" || typeof answer.wayOut !== "string") return undefined;
    return { error: answer.error, wayOut: answer.wayOut };
  } catch {
    return undefined;
  }
}

/** How a download the page started ended, as the desktop shell reports it. */
export interface DownloadEnded {
  /** The file name the page offered. */
  name: string;
  /** Where the file was written; empty when nothing was. */
  path: string;
  saved: boolean;
  /** Why nothing was saved: "cancelled" for a closed save dialog, else the shell's reason. */
  error: string;
}

/**
 * Calls `listener` whenever the desktop shell reports the end of a download (its save dialog
 * answered, or the write failed); returns the way to stop listening. Outside the shell nothing comes.
 */
export function onDownloadEnded(listener: (ended: DownloadEnded) => void): () => void {
  const handler = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail !== "object" || detail === null) return;
    const { name, path, saved, error } = detail as Record<string, unknown>;
    listener({
      name: typeof name === "string" ? name : "",
      path: typeof path === "string" ? path : "",
      saved: saved === true,
      error: typeof error === "string" ? error : "",
    });
  };
  document.addEventListener("tidora-download-ended", handler);
  return () => document.removeEventListener("tidora-download-ended", handler);
}

/**
 * Ends the desktop program's start with no window once its page has run the schedules that were
 * due; the shell leaves a window the person has opened meanwhile alone. Nothing outside the shell.
 */
export async function endBackgroundStart(): Promise<void> {
  try {
    await shellBridge()?.invoke("end_background", {});
  } catch {
    // An older shell without the command keeps running; the person can close it.
  }
}
