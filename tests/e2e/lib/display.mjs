// A virtual X display for the desktop tests (the one xvfb-run gave us, or our own Xvfb), root-window
// screenshots, and closing a window with its keyboard shortcut as a person would.
import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { artifactsDir } from "./paths.mjs";
import { waitFor } from "./http.mjs";

const run = promisify(execFile);

/** Makes sure DISPLAY names a running X server; returns a stop function (a no-op for xvfb-run's). */
export async function ensureDisplay() {
  if (process.env.DISPLAY) return async () => {};
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"], detached: true,
  });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => { text += chunk; if (text.includes("\n")) resolve(text.trim()); });
    xvfb.on("error", reject);
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited (${code})`)));
  });
  process.env.DISPLAY = `:${number}`;
  return async () => { try { process.kill(-xvfb.pid, "SIGTERM"); } catch { /* gone */ } };
}

/** Saves the whole virtual screen as tests/artifacts/NAME.png. */
export async function screenshotScreen(name) {
  const path = join(artifactsDir(), `${name}.png`);
  await new Promise((resolve) => setTimeout(resolve, 500)); // let the web view paint what changed
  await run("import", ["-window", "root", path]);
  return path;
}

/** The X window id of the first window whose title is exactly `title`. */
export async function findWindow(title, timeoutMs = 20_000) {
  return waitFor(`a window titled ${title}`, async () => {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => ({ stdout: "" }));
    return stdout.trim().split("\n").filter(Boolean)[0];
  }, { timeoutMs, intervalMs: 250 });
}

/** Focuses a window and presses keys in it (e.g. "ctrl+w"). */
export async function pressKeys(windowId, keys) {
  await run("xdotool", ["windowfocus", "--sync", windowId]);
  await run("xdotool", ["key", "--clearmodifiers", keys]);
}
