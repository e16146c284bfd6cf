// A desktop session of one's own for the desktop tests that need one: a private session bus with a
// secret store on it (so a sign-in outlives a restart of Tidora, as with a person's keyring), and
// the demo's in-process sandbox found through the service's log.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./http.mjs";

/**
 * Starts a session bus and an unlocked secret store on it, with HOME and XDG_RUNTIME_DIR in `home`.
 * Resolves with the environment to give Tidora and a stop function.
 */
export async function startKeyringSession(home) {
  const runtime = join(home, "runtime");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const base = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime };
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env: base, stdio: ["ignore", "pipe", "ignore"], detached: true,
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    bus.stdout.setEncoding("utf8").on("data", (chunk) => { text += chunk; if (text.includes("\n")) resolve(text.trim()); });
    bus.on("error", reject);
    bus.on("exit", (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
  const env = { HOME: home, XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: { ...base, ...env }, stdio: ["pipe", "ignore", "ignore"], detached: true,
  });
  keyring.stdin.end("tidora-test"); // the login keyring's password, as the desktop's login hands it over
  await new Promise((resolve) => setTimeout(resolve, 1000));
  return {
    env,
    async stop() {
      for (const child of [keyring, bus]) {
        try { process.kill(-child.pid, "SIGTERM"); } catch { /* gone */ }
      }
    },
  };
}

/**
 * The in-process sandbox's address, from the last line the service wrote about it in the logs of
 * `workDir`; null until there is one.
 */
export function sandboxAddress(workDir) {
  for (const name of existsSync(workDir) ? readdirSync(workDir) : []) {
    if (!name.endsWith(".log")) continue;
    const matches = [...readFileSync(join(workDir, name), "utf8").matchAll(/Sandbox mode: Reddit is the local sandbox at (http:\/\/127\.0\.0\.1:\d+)/g)];
    if (matches.length) return matches.at(-1)[1];
  }
  return null;
}

/** The running in-process sandbox's items, by fullname. */
export async function sandboxItems(workDir) {
  const base = await waitFor("the sandbox address in the service log", () => sandboxAddress(workDir));
  const items = await (await fetch(`${base}/__sandbox/items`)).json();
  return new Map(items.map((item) => [item.name, item]));
}
