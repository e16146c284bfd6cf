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
