#!/usr/bin/env node
// WebKit's web process during a live run in the desktop shell: the test build of the shell with the
// real service (from build/stage) signed in to a sandbox of 10,000 items whose rate budget nothing
// reaches; the sandbox's data export is imported (Reddit's listings reach only part of a large
// history), the page loads the history, and a replace + delete with saved copies goes over every
// loaded item.
// Prints the items run, the web process's resident memory (VmRSS) with the history loaded before
// the run, its highest sample during the run (every 2 s) and at the end, and the run's duration.
// TIDORA_BENCH_PROFILE=1 also prints each sample (seconds, the run's count, MB) on standard error.
// The service takes the port 8787, so this runs where that port is free (a network namespace of its
// own).
// Needs build/ and build/stage (scripts/build); runs itself under xvfb-run when there is no display.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { portInUse } from "../../tests/e2e/lib/http.mjs";
import { pageHelpers } from "../../tests/e2e/lib/page-script.mjs";
import { residentMbOf, webProcessName } from "../../tests/e2e/lib/process-tree.mjs";
import { startSandbox } from "../../tests/e2e/lib/sandbox.mjs";
import { layOutTestInstall, startTestShell } from "../../tests/e2e/lib/test-shell.mjs";

if (!process.env.DISPLAY) {
  const again = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", process.execPath, fileURLToPath(import.meta.url)], { stdio: "inherit" });
  process.exit(again.status ?? 1);
}

const items = Number(process.env.TIDORA_BENCH_RUN_ITEMS ?? 10000);
const service = "http://127.0.0.1:8787";
const appHeaders = { Origin: "tidora://localhost", "Content-Type": "application/json" };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const webProcessMb = (pid) => residentMbOf(pid, webProcessName);

// The person's consent in the sandbox, given over HTTP as its Allow button would.
async function signIn(sandboxBase) {
  const start = await (await fetch(`${service}/api/auth/reddit/start`, { method: "POST", headers: appHeaders, body: "{}" })).json();
  const query = new URL(start.url).searchParams;
  const form = new URLSearchParams();
  for (const key of ["client_id", "response_type", "state", "redirect_uri", "duration", "scope"]) form.set(key, query.get(key) ?? "");
  form.set("answer", "allow");
  const consent = await fetch(`${sandboxBase}/api/v1/authorize`, { method: "POST", body: form, redirect: "manual" });
  const back = consent.headers.get("location") ?? "";
  const callback = await fetch(`${service}${back.slice(back.indexOf("/api/"))}`, { redirect: "manual" });
  if (!(callback.headers.get("location") ?? "").includes("result=connected")) throw new Error("the sign-in did not connect");
}

// The sandbox's data export, imported through the service as the page's import does (its listings
// reach only part of a large history; the export lists every item), and read back to its end.
async function importExport(sandboxBase) {
  const zip = Buffer.from(await (await fetch(`${sandboxBase}/__sandbox/export.zip?partRows=2000`)).arrayBuffer());
  const post = async (path, body) => {
    const answer = await fetch(`${service}${path}`, { method: "POST", headers: appHeaders, body: JSON.stringify(body) });
    if (!answer.ok) throw new Error(`${path} answered ${answer.status}: ${await answer.text()}`);
    return answer.json();
  };
  const session = await post("/api/reddit/import/start", { files: [{ name: "export_tidora_sample.zip", size: zip.length }] });
  const slice = 1 << 20;
  for (let offset = 0; offset < zip.length; offset += slice) {
    await post("/api/reddit/import/slice", { importId: session.importId, file: 0, offset, data: zip.subarray(offset, offset + slice).toString("base64") });
  }
  await post("/api/reddit/import/finish", { importId: session.importId });
  for (const end = Date.now() + 1_200_000; ; await sleep(1000)) {
    const status = await (await fetch(`${service}/api/reddit/import/status`, { headers: appHeaders })).json();
    if (status.phase === "done") return;
    if (status.phase === "failed") throw new Error(`the import failed: ${status.error}`);
    if (Date.now() > end) throw new Error(`the import did not finish: ${JSON.stringify(status)}`);
  }
}

const work = mkdtempSync(join(tmpdir(), "tidora-run-shell-"));
let sandbox;
let shell;
let failed = false;
try {
  if (await portInUse(8787)) throw new Error("port 8787 is taken: run the shell run benchmark in a network namespace of its own");
  sandbox = await startSandbox(["--items", String(items), "--budget", "1000000", "--window", "60"]);
  shell = startTestShell(layOutTestInstall(work), {
    cwd: work,
    env: {
      XDG_DATA_HOME: join(work, "data"), XDG_CACHE_HOME: join(work, "cache"), GDK_BACKEND: "x11",
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
      TIDORA_REDDIT_AUTH_BASE: sandbox.base, TIDORA_REDDIT_API_BASE: sandbox.base,
      TIDORA_REDDIT_CLIENT_ID: "tidora-sandbox", TIDORA_SECRET_STORE: "memory",
    },
  });
  await shell.waitForLine(/^loaded main /, 60_000);
  for (let i = 0; ; i += 1) {
    try { if ((await fetch(`${service}/api/reddit/status`, { headers: appHeaders })).ok) break; } catch { /* starting */ }
    if (i > 200) throw new Error("the service did not answer");
    await sleep(100);
  }
  await signIn(sandbox.base);
  await importExport(sandbox.base);
  // The Accounts screen asks the service every few seconds, so the page sees the sign-in there.
  const countLine = await shell.evaluate("main", `${pageHelpers}
    click("Accounts");
    await until("the account", () => hasText("u/tidora_sample"), 30000);
    click("Clean Up");
    // The history is in once its count has stood still for 5 s (its parts come without pauses).
    let last = "", steady = 0;
    for (const end = Date.now() + 240000; Date.now() < end && steady < 17; await sleep(300)) {
      const now = document.querySelector(".count-label")?.textContent ?? "";
      steady = now === last && /^\\d/.test(now) ? steady + 1 : 0;
      last = now;
    }
    return last;`, 260_000);
  if (process.env.TIDORA_BENCH_PROFILE === "1") console.error(`history: ${countLine}`);
  const runItems = Number(/^([\d,]+) item/.exec(countLine)?.[1]?.replace(/,/g, "") ?? 0);
  await sleep(3000);
  const loaded = webProcessMb(shell.pid);
  await shell.evaluate("main", `${pageHelpers}
    const card = [...document.querySelectorAll("[aria-label='What should Tidora do?'] button")].find((el) => norm(el.textContent).startsWith("Replace + delete"));
    card.click();
    const preview = button("Preview before changing anything");
    if (preview.getAttribute("aria-checked") === "true") preview.click();
    const copies = button("Save a copy first");
    if (copies.getAttribute("aria-checked") !== "true") copies.click();
    await sleep(100);
    click("Start replacing + deleting");
    await until("the question", () => document.querySelector("[role=alertdialog]"));
    // A large run asks for its number of items to be typed before its button is enabled.
    const count = document.querySelector("[role=alertdialog] input");
    if (count) setValue(count, /Type ([\\d,]+) to start it/.exec(document.querySelector("[role=alertdialog] .confirm-count span")?.textContent ?? "")?.[1] ?? "");
    await sleep(100);
    [...document.querySelectorAll("[role=alertdialog] button")].find((el) => norm(el.textContent) === "Replace + delete").click();
    await until("the run's status", () => document.querySelector(".run-status-message")?.textContent, 100000)
      .catch(() => { throw new Error("no run status: " + document.body.innerText.slice(0, 1500)); });
    return true;`, 120_000);
  const began = Date.now();
  let highest = 0;
  for (;;) {
    await sleep(2000);
    const mb = webProcessMb(shell.pid);
    highest = Math.max(highest, mb);
    const [state, count] = await shell.evaluate("main", `return [document.querySelector(".run-status-message")?.textContent ?? "", document.querySelector(".run-status-count")?.textContent ?? ""];`);
    if (process.env.TIDORA_BENCH_PROFILE === "1") console.error(`${((Date.now() - began) / 1000).toFixed(0)} s  ${count}  ${mb.toFixed(1)} MB  ${state}`);
    if (/Cleanup finished/.test(state)) break;
    if (/Interrupted|failed|Paused/.test(state)) throw new Error(`the run stopped: ${state}`);
    if (Date.now() - began > 1_800_000) throw new Error("the run did not finish within 30 minutes");
  }
  const seconds = (Date.now() - began) / 1000;
  const end = webProcessMb(shell.pid);
  console.log(`shell_run_items ${runItems} count`);
  console.log(`shell_web_process_history_mb ${loaded.toFixed(1)} MB`);
  console.log(`shell_web_process_run_peak_mb ${highest.toFixed(1)} MB`);
  console.log(`shell_web_process_run_end_mb ${end.toFixed(1)} MB`);
  console.log(`shell_run_seconds ${seconds.toFixed(1)} s`);
} catch (error) {
  console.error(`bench/shell/run-in-shell.mjs: ${error.message}`);
  failed = true;
} finally {
  if (shell) {
    await shell.close("main").catch(() => undefined);
    await Promise.race([shell.exited, sleep(5000)]);
    shell.kill();
  }
  await sandbox?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
