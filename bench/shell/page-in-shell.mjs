#!/usr/bin/env node
// The page in the desktop shell (the test build, WebKitGTK), against a stand-in service that answers
// with a history of a chosen size (bench/lib/stand-in-service.mjs), on the service's port 8787, so it
// runs where that port is free (a network namespace of its own):
// - shell_web_process_page_mb: WebKit's web process (its resident memory, VmRSS) with the page and
//   no items, settled; bare_web_process_page_no_script_mb: a bare WebKitGTK window's web process
//   with the same page without its script, with the shell's setting for its page (no accelerated
//   compositing); shell_web_process_page_ratio: the two side by side; and for reference the bare
//   window with WebKit's default setting, with and without the script;
// - shell_preview_longest_task_10k / _50k: the longest stretch without a task of the page's own
//   from the press of "Preview selected items" to "Preview ready." (as bench/ui/preview-bench.mjs
//   measures it in Chromium), and the preview's duration;
// - shell_keystroke_to_paint_100k_real_median / _first / _worst: 24 keystrokes in the keyword field
//   at 100,000 items with bodies of real length, from the key's input event to the paint after it.
// Needs build/ (scripts/build); runs itself under xvfb-run when there is no display.
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { portInUse } from "../../tests/e2e/lib/http.mjs";
import { residentMbOf, webProcessName } from "../../tests/e2e/lib/process-tree.mjs";
import { startTestShell } from "../../tests/e2e/lib/test-shell.mjs";
import { pageHelpers } from "../../tests/e2e/lib/page-script.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const build = process.env.TIDORA_BUILD ?? join(root, "build");
const shellBinary = join(build, "shell/tidora_test_shell");
const bareBinary = join(build, "bench-helpers/bench_bare_window");
const dist = join(root, "ui/dist");
const standIn = join(root, "bench/lib/stand-in-service.mjs");

if (!process.env.DISPLAY) {
  const again = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", process.execPath, fileURLToPath(import.meta.url)], { stdio: "inherit" });
  process.exit(again.status ?? 1);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Resident memory in MB of the web processes below `pid` (the page's; a window has one). */
const webProcessMb = (pid) => residentMbOf(pid, webProcessName);

// The install layout the test shell expects, its service the stand-in.
const work = mkdtempSync(join(tmpdir(), "tidora-page-shell-"));
mkdirSync(join(work, "bin"));
mkdirSync(join(work, "lib/tidora/resources/tidora-api/server"), { recursive: true });
copyFileSync(shellBinary, join(work, "bin/tidora"));
writeFileSync(join(work, "bin/tidora-node"), `#!/bin/sh\nexec "${process.execPath}" "$@"\n`);
chmodSync(join(work, "bin/tidora-node"), 0o755);
writeFileSync(join(work, "lib/tidora/resources/tidora-api/server/index.mjs"), `import ${JSON.stringify(standIn)};\n`);

async function withShell({ items = 0, realLength = false }, use) {
  const data = mkdtempSync(join(work, "data-"));
  const shell = startTestShell(join(work, "bin/tidora"), {
    cwd: work,
    env: {
      XDG_DATA_HOME: data, XDG_CACHE_HOME: data, GDK_BACKEND: "x11", DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
      TIDORA_BENCH_ITEMS: String(items), TIDORA_BENCH_REAL: realLength ? "1" : "0",
    },
  });
  try {
    await shell.waitForLine(/^loaded main /, 60_000);
    if (items > 0) {
      await shell.evaluate("main", `
        const end = Date.now() + 240000;
        while (!(document.querySelector(".count-label")?.textContent ?? "").replace(/,/g, "").startsWith("${items} item")) {
          if (Date.now() > end) throw new Error("the history did not arrive: " + document.querySelector(".count-label")?.textContent);
          await new Promise((r) => setTimeout(r, 200));
        }
        return true;`, 250_000);
    }
    return await use(shell);
  } finally {
    await shell.close("main").catch(() => undefined);
    await Promise.race([shell.exited, sleep(5000)]);
    shell.kill();
  }
}

async function settledMb(pid) {
  await sleep(3000);
  const samples = [];
  for (let i = 0; i < 5; i += 1) { samples.push(webProcessMb(pid)); await sleep(400); }
  return median(samples);
}

// The page's files as a bare window shows them: the UI build, or its page without the script.
function pageFolder(withScript) {
  if (withScript) return dist;
  const folder = mkdtempSync(join(work, "page-"));
  const html = readFileSync(join(dist, "index.html"), "utf8").replace(/<script\b[^>]*><\/script>/g, "");
  writeFileSync(join(folder, "index.html"), html);
  symlinkSync(join(dist, "assets"), join(folder, "assets"));
  return folder;
}

async function barePageMb(withScript, acceleration) {
  const service = spawn(process.execPath, [standIn], { env: { ...process.env, TIDORA_API_PORT: "8787", TIDORA_BENCH_ITEMS: "0" }, stdio: "ignore" });
  try {
    await sleep(500);
    const env = { ...process.env, GDK_BACKEND: "x11", XDG_CACHE_HOME: mkdtempSync(join(work, "bare-")), TIDORA_BARE_ACCELERATION: acceleration };
    const bare = spawn(bareBinary, [pageFolder(withScript)], { env, stdio: ["pipe", "pipe", "ignore"] });
    try {
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("the bare window did not load")), 60_000);
        bare.stdout.on("data", (chunk) => { if (String(chunk).includes("loaded ")) { clearTimeout(timer); resolve(); } });
      });
      return await settledMb(bare.pid);
    } finally {
      bare.stdin.end();
      await Promise.race([new Promise((r) => bare.on("exit", r)), sleep(3000)]);
      bare.kill("SIGKILL");
    }
  } finally {
    service.kill();
  }
}

const previewProbe = `
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Preview selected items");
  if (!button) throw new Error("no Preview selected items button");
  const probe = { longest: 0, last: performance.now(), done: false, gaps: [] };
  const began = probe.last;
  const channel = new MessageChannel();
  const finished = new Promise((resolve) => {
    channel.port1.onmessage = () => {
      const now = performance.now();
      probe.longest = Math.max(probe.longest, now - probe.last);
      if (now - probe.last > 30) probe.gaps.push(\`\${(now - probe.last).toFixed(0)} ms at \${(now - began).toFixed(0)} ms: \${document.querySelector(".run-status-count")?.textContent} \${document.querySelector(".run-status-message")?.textContent}\`);
      probe.last = now;
      if (document.querySelector(".run-status-message")?.textContent === "Preview ready.") resolve(now - began);
      else channel.port2.postMessage(0);
    };
  });
  channel.port2.postMessage(0);
  button.click();
  const duration = await finished;
  return { longest: probe.longest, duration, gaps: probe.gaps };`;

const keystrokes = `
  ${pageHelpers}
  const more = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "More filters");
  if (more) more.click();
  await sleep(300);
  const field = document.querySelector("#filter-keyword");
  if (!field) throw new Error("no keyword field");
  field.focus();
  const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(0);
  }));
  const text = "phone numbe";
  const values = [];
  for (let i = 1; i <= text.length; i += 1) values.push(text.slice(0, i));
  for (let i = text.length - 1; i >= 0; i -= 1) values.push(text.slice(0, i));
  values.push("p", "ph");
  const times = [];
  for (const value of values.slice(0, 24)) {
    await sleep(30);
    const began = performance.now();
    setValue(field, value);
    times.push((await afterPaint()) - began);
  }
  return times;`;

let failed = false;
try {
  if (await portInUse(8787)) throw new Error("port 8787 is taken: run the shell page benchmark in a network namespace of its own");

  // TIDORA_BENCH_SHELL_PARTS (memory, preview, keys; all by default) chooses what to measure.
  const parts = (process.env.TIDORA_BENCH_SHELL_PARTS ?? "memory,preview,keys").split(",");
  if (parts.includes("memory")) {
    const shellPage = await withShell({}, (shell) => settledMb(shell.pid));
    const bare = await barePageMb(false, "never");
    const bareDefault = await barePageMb(false, "");
    const bareFullDefault = await barePageMb(true, "");
    console.log(`shell_web_process_page_mb ${shellPage.toFixed(1)} MB`);
    console.log(`bare_web_process_page_no_script_mb ${bare.toFixed(1)} MB`);
    console.log(`bare_web_process_page_no_script_default_mb ${bareDefault.toFixed(1)} MB`);
    console.log(`bare_web_process_page_default_mb ${bareFullDefault.toFixed(1)} MB`);
    console.log(`shell_web_process_page_ratio ${(shellPage / bare).toFixed(2)} ratio`);
  }

  for (const count of parts.includes("preview") ? (process.env.TIDORA_BENCH_PREVIEW_SIZES ?? "10000,50000").split(",").map(Number) : []) {
    const result = await withShell({ items: count, realLength: true }, (shell) => shell.evaluate("main", previewProbe, 300_000));
    const label = `${count / 1000}k`;
    console.log(`shell_preview_longest_task_${label} ${result.longest.toFixed(1)} ms`);
    console.log(`shell_preview_duration_${label} ${(result.duration / 1000).toFixed(2)} s`);
    if (process.env.TIDORA_BENCH_PROFILE === "1") console.error(`gaps over 30 ms, ${label}:\n${result.gaps.join("\n")}`);
  }

  if (parts.includes("keys")) {
    const times = await withShell({ items: 100_000, realLength: true }, (shell) => shell.evaluate("main", keystrokes, 120_000));
    console.log(`shell_keystroke_to_paint_100k_real_median ${median(times).toFixed(2)} ms`);
    console.log(`shell_keystroke_to_paint_100k_real_first ${times[0].toFixed(2)} ms`);
    console.log(`shell_keystroke_to_paint_100k_real_worst ${Math.max(...times).toFixed(2)} ms`);
  }
} catch (error) {
  console.error(`bench/shell/page-in-shell.mjs: ${error.message}`);
  failed = true;
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
