// Child processes that a test starts, each in its own process group so that stopping it also stops
// whatever it started. Everything started here is stopped again when the test process exits.
import { execFileSync, spawn } from "node:child_process";
import { readlinkSync } from "node:fs";

const running = new Set();
process.on("exit", () => {
  for (const proc of running) {
    try { process.kill(-proc.pid, "SIGKILL"); } catch { /* already gone */ }
  }
});

/**
 * Starts a program and, when `ready` (a RegExp) is given, waits until a line of its output matches.
 * Resolves to { pid, match, output(), exited, stop() }.
 */
export function startProcess(command, args, { env, cwd, ready, timeoutMs = 20_000, name = command } = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, cwd, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  running.add(child);
  let output = "";
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => { running.delete(child); resolve({ code, signal }); }));
  const handle = {
    pid: child.pid,
    match: null,
    output: () => output,
    exited,
    hasExited: () => child.exitCode !== null || child.signalCode !== null,
    async stop(graceMs = 4000) {
      if (child.exitCode !== null || child.signalCode !== null) return exited;
      try { process.kill(-child.pid, "SIGTERM"); } catch { return exited; }
      const timer = setTimeout(() => { try { process.kill(-child.pid, "SIGKILL"); } catch { /* gone */ } }, graceMs);
      const result = await exited;
      clearTimeout(timer);
      return result;
    },
  };
  return new Promise((resolve, reject) => {
    const timer = ready && setTimeout(() => {
      handle.stop(500);
      reject(new Error(`${name} did not get ready within ${timeoutMs} ms; its output:\n${output}`));
    }, timeoutMs);
    const onData = (chunk) => {
      output += chunk;
      if (ready && !handle.match) {
        const match = ready.exec(output);
        if (match) { handle.match = match; clearTimeout(timer); resolve(handle); }
      }
    };
    child.stdout.setEncoding("utf8").on("data", onData);
    child.stderr.setEncoding("utf8").on("data", onData);
    child.on("error", (error) => { clearTimeout(timer); reject(new Error(`${name} could not start: ${error.message}`)); });
    exited.then(({ code, signal }) => {
      if (ready && !handle.match) {
        clearTimeout(timer);
        reject(new Error(`${name} exited (${code ?? signal}) before it was ready; its output:\n${output}`));
      }
    });
    if (!ready) resolve(handle);
  });
}

/**
 * The ids of the processes listening on `port` whose working directory lies under `ownDir` (the
 * temporary folder of the test that started them, through the shell), and of nothing else.
 */
export function ownListeners(port, ownDir) {
  let pids = [];
  try {
    pids = execFileSync("lsof", ["-t", `-iTCP:${port}`, "-sTCP:LISTEN"], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch { return []; } // nothing listens
  return pids.map(Number).filter((pid) => {
    try { return readlinkSync(`/proc/${pid}/cwd`).startsWith(ownDir); } catch { return false; }
  });
}

/**
 * Stops a service left listening on `port` that this test started: a test that failed half-way
 * must not leave the port taken for the next one.
 */
export function stopLeftoverService(port, ownDir) {
  for (const pid of ownListeners(port, ownDir)) {
    try { process.kill(pid, "SIGKILL"); } catch { /* gone */ }
  }
}
