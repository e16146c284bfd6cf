// The test build of the desktop shell (tidora_test_shell: the release shell plus a line protocol on
// standard input and output), laid out like the staged install so it finds the staged service.
// Requests: "ID windows", "ID eval LABEL BODY" (BODY a JSON string, or in older builds the rest
// of the line), "ID close LABEL";
// answers "ID JSON"; unasked lines "shown MS", "loaded LABEL URI", "event NAME PAYLOAD".
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { root, stage } from "./paths.mjs";

export const testShellPath = join(root, "build/shell/tidora_test_shell");

/** A copy of the staged tree whose bin/tidora is the test build. */
export function layOutTestInstall(dir) {
  mkdirSync(join(dir, "bin"), { recursive: true });
  copyFileSync(testShellPath, join(dir, "bin/tidora"));
  symlinkSync(join(stage, "bin/tidora-node"), join(dir, "bin/tidora-node"));
  symlinkSync(join(stage, "lib"), join(dir, "lib"));
  return join(dir, "bin/tidora");
}

export function startTestShell(program, { env, cwd, args = [] }) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, cwd, detached: true, stdio: ["pipe", "pipe", "pipe"] });
  const pending = new Map();
  const lines = [];
  const watchers = new Set();
  let nextId = 1;
  let bodyAsJson;
  let buffer = "";
  let stderr = "";
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  child.stderr.setEncoding("utf8").on("data", (chunk) => { stderr += chunk; });
  child.stdout.setEncoding("utf8").on("data", (chunk) => {
    buffer += chunk;
    let newline;
    while ((newline = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, newline);
      buffer = buffer.slice(newline + 1);
      const answer = /^(\d+) (.*)$/.exec(line);
      if (answer && pending.has(answer[1])) {
        pending.get(answer[1])(JSON.parse(answer[2]));
        pending.delete(answer[1]);
        continue;
      }
      lines.push(line);
      for (const watcher of watchers) watcher(line);
    }
  });

  function request(text, timeoutMs = 20_000) {
    const id = String(nextId++);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { pending.delete(id); reject(new Error(`the shell did not answer "${text.slice(0, 80)}"`)); }, timeoutMs);
      pending.set(id, (value) => { clearTimeout(timer); resolve(value); });
      child.stdin.write(`${id} ${text}\n`);
    });
  }

  return {
    pid: child.pid,
    exited,
    stderr: () => stderr,
    lines: () => [...lines],
    /**
     * Resolves with the first output line (earlier or later) that matches `pattern`; with `since`
     * (a count from lines()), only lines printed after the first `since` lines count.
     */
    waitForLine(pattern, timeoutMs = 30_000, since = 0) {
      const seen = lines.slice(since).find((line) => pattern.test(line));
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => { watchers.delete(watch); reject(new Error(`the shell printed no line matching ${pattern}; stderr:\n${stderr.slice(-2000)}`)); }, timeoutMs);
        const watch = (line) => { if (pattern.test(line)) { clearTimeout(timer); watchers.delete(watch); resolve(line); } };
        watchers.add(watch);
      });
    },
    windows: async () => (await request("windows")).windows,
    /** Runs an async function body in a window's page; resolves with its JSON value or throws. */
    async evaluate(label, body, timeoutMs) {
      // The hook first took the body as the rest of the line, now as one JSON string; ask which.
      if (bodyAsJson === undefined) {
        const probe = await request(`eval main ${JSON.stringify("return 1;")}`);
        bodyAsJson = probe.ok && probe.value === 1;
      }
      const text = bodyAsJson ? JSON.stringify(body) : body.replace(/\n\s*/g, " ");
      const reply = await request(`eval ${label} ${text}`, timeoutMs);
      if (!reply.ok) throw new Error(`script in ${label} failed: ${reply.error}`);
      return reply.value;
    },
    /** Answers the next save dialog with `path`, as the person would; without a path it is cancelled. */
    saveAs: (path) => request(path ? `save-as ${path}` : "save-as"),
    /** Answers the next open dialog with these files, as the person would pick them. */
    chooseFiles: (paths) => request(`choose-files ${paths.join("\t")}`),
    close: (label) => request(`close ${label}`),
    /** Answers the question the shell asks before closing during a live run ("confirm" or "cancel"). */
    answer: (button) => request(`answer ${button}`),
    action: (label, name) => request(`action ${label} ${name}`),
    kill() { try { process.kill(-child.pid, "SIGKILL"); } catch { /* gone */ } },
  };
}
