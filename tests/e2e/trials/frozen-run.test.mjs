// A trial, not part of scripts/test: a machine's sleep as near as this machine allows. The clock
// cannot be moved here, so Tidora's processes are frozen (SIGSTOP) while the world goes on: Reddit
// (the sandbox) keeps its time, so the access token (60 s) lapses and Reddit's window moves on.
// First the page's browser and the service together for TIDORA_FREEZE_S seconds (a suspend of the
// whole machine but for Reddit), then the browser alone (the page's timers all late at once). Each
// wake must be met as a pause Tidora gets over by itself: no item counted failed or skipped, no
// click, every item changed once. Prints what it saw.
//
//   unshare -n bash -c 'ip link set lo up; TIDORA_FREEZE_S=180 node --test tests/e2e/trials/frozen-run.test.mjs'
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { changedNames } from "../lib/expectations.mjs";
import { api, waitFor } from "../lib/http.mjs";
import { descendants } from "../lib/process-tree.mjs";
import { readFileSync } from "node:fs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { actionCard, choose, openApp, screenshot, setToggle, signInThroughBrowser, startConfirmedRun } from "../lib/ui.mjs";

const freezeS = Number(process.env.TIDORA_FREEZE_S ?? 180);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

/** The browser's processes (Chromium and every process it started). */
function browserProcesses() {
  return descendants(process.pid).filter((pid) => {
    try {
      return /^(chromium|chrome)/.test(readFileSync(`/proc/${pid}/comm`, "utf8"));
    } catch {
      return false;
    }
  });
}

const signal = (pids, name) => {
  for (const pid of pids) {
    try { process.kill(pid, name); } catch { /* gone */ }
  }
};

describe("a live run whose page and service are frozen for minutes while Reddit's clock goes on", { skip }, () => {
  const flags = ["--items", "600", "--budget", "1000", "--window", "60", "--delay-ms", "30", "--token-ttl", "60"];
  const stack = skip ? {} : useBrowserStack({ flags });

  test("carries on by itself after each wake and ends exact", { timeout: 3600_000 }, async () => {
    const page = await openApp(stack.context);
    const seen = [];
    await signInThroughBrowser(page, stack);
    await choose(page, "What to include", "Comments");
    await actionCard(page, "Replace + delete").click();
    await setToggle(page, "Save a copy first", true);
    await setToggle(page, "Preview before changing anything", false);
    const before = await stack.sandbox.items();
    await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
    const run = await waitFor("the run in the ledger", async () => (await api("/api/ledger/unfinished")).json?.run, { timeoutMs: 120_000 });
    const started = Date.now();
    const log = (line) => console.log(`# ${Math.round((Date.now() - started) / 1000)} s: ${line}`);
    log(`run ${run.runId}: ${run.total} items`);
    const at = (share) => waitFor(`${Math.round(share * 100)} %`, async () => {
      const open = (await api("/api/ledger/unfinished")).json?.run;
      return open && open.done >= share * run.total;
    }, { timeoutMs: 1800_000, intervalMs: 500 });
    const statusLine = async () => page.evaluate(() => document.querySelector(".run-status-message")?.textContent ?? "");

    await at(0.25);
    const frozen = [...browserProcesses(), stack.service.proc.pid];
    const doneBefore = (await api("/api/ledger/unfinished")).json.run.done;
    log(`freezing the browser (${frozen.length - 1} processes) and the service for ${freezeS} s at ${doneBefore} done`);
    signal(frozen, "SIGSTOP");
    await sleep(freezeS * 1000);
    signal(frozen, "SIGCONT");
    log("woken");
    for (let i = 0; i < 6; i += 1) {
      await sleep(2000);
      seen.push(await statusLine());
    }
    log(`status lines after the wake: ${JSON.stringify([...new Set(seen)])}`);

    await at(0.6);
    const pageOnly = browserProcesses();
    log(`freezing the browser alone for ${freezeS} s`);
    signal(pageOnly, "SIGSTOP");
    await sleep(freezeS * 1000);
    signal(pageOnly, "SIGCONT");
    log("woken");
    const after2 = [];
    for (let i = 0; i < 6; i += 1) {
      await sleep(2000);
      after2.push(await statusLine());
    }
    log(`status lines after the second wake: ${JSON.stringify([...new Set(after2)])}`);

    await waitFor("the run to finish", async () => (await api(`/api/ledger/runs/${run.runId}`)).json?.run?.state === "finished",
      { timeoutMs: 1800_000, intervalMs: 1000 });
    const head = (await api(`/api/ledger/runs/${run.runId}`)).json.run;
    log(`finished: ${JSON.stringify(head.counts)}, done ${head.done} of ${head.total}`);
    await screenshot(page, "frozen-run-finished");
    const after = await stack.sandbox.items();
    const ledgerItems = (await api(`/api/ledger/runs/${run.runId}/items?from=0&limit=5000`)).json.items;
    const names = ledgerItems.map((entry) => entry.itemId).sort();
    assert.deepEqual(changedNames(before, after), names, "exactly the run's items changed");
    for (const name of names) assert.ok(after.get(name).deleted && after.get(name).body === "Removed by Tidora.", name);
    const writes = (await stack.sandbox.requests()).filter((request) => request.method === "POST" && request.status === 200 && !request.error);
    const twice = names.filter((name) => writes.filter((w) => w.thing === name && w.path.startsWith("/api/editusertext")).length !== 1
      || writes.filter((w) => w.thing === name && w.path.startsWith("/api/del")).length !== 1);
    assert.deepEqual(twice, [], "each item replaced once and deleted once");
    assert.deepEqual([head.counts.deleted, head.counts.failed, head.counts.skipped], [run.total, 0, 0]);
    const refreshes = (await stack.sandbox.requests()).filter((request) => request.path === "/api/v1/access_token").length;
    log(`token requests at the sandbox: ${refreshes}`);
    const logLines = await page.evaluate(() => [...document.querySelectorAll("li")].map((el) => el.textContent).filter((t) => /waiting|trying again|Resumed|Paused|failed/i.test(t)).slice(0, 12));
    log(`log lines: ${JSON.stringify(logLines)}`);
  });
});
