// A trial, not part of scripts/test: a preview and then the live run of the same plan (a delete
// with copies over every item of a TIDORA_TRIAL_ITEMS-item history; the data export is imported
// first, since Reddit's listings stop at 1,000 items), each kept in the run ledger and each cut
// twice mid-way: the page reloaded, then the service killed and started again. The preview runs
// with the page's processor slowed (so that it is still going when it is cut) and must change
// nothing; the live run must delete exactly the plan's items, each once, with one saved copy each.
//
//   unshare -n bash -c 'ip link set lo up; TIDORA_TRIAL_ITEMS=10000 node --test tests/e2e/trials/one-record.test.mjs'
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { changedNames } from "../lib/expectations.mjs";
import { api, waitFor } from "../lib/http.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { actionCard, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun } from "../lib/ui.mjs";

const items = Number(process.env.TIDORA_TRIAL_ITEMS ?? 10000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe(`a preview and a live run over ${items} items, each cut by a reload and a kill`, { skip }, () => {
  const flags = ["--items", String(items), "--budget", "1000", "--window", "6"];
  const stack = skip ? {} : useBrowserStack({ flags, serviceEnv: { TIDORA_REDDIT_TIMEOUT_MS: "2000" } });

  const signInAgain = async () => {
    if ((await api("/api/reddit/status")).json?.connected) return;
    const opened = stack.service.openedUrls().length;
    await api("/api/local-browser/reddit/open-login", { method: "POST", body: { accountKey: "default" } });
    const url = await waitFor("the sign-in address", () => stack.service.openedUrls()[opened]);
    const consent = await stack.context.newPage();
    await consent.goto(url);
    await consent.getByRole("button", { name: "Allow" }).click();
    await consent.waitForURL((address) => !address.href.startsWith(stack.sandbox.base));
    await consent.close();
  };
  const killService = async () => {
    process.kill(stack.service.proc.pid, "SIGKILL");
    await sleep(1500);
    await stack.restartService();
    await signInAgain();
  };
  const head = async (runId) => (await api(`/api/ledger/runs/${runId}`)).json?.run;
  const reach = (runId, share, total) =>
    waitFor(`run ${runId} to reach ${Math.round(share * 100)} %`, async () => (await head(runId))?.done >= share * total,
      { timeoutMs: 3600_000, intervalMs: 200 });
  const finished = (runId) =>
    waitFor(`run ${runId} to finish`, async () => (await head(runId))?.state === "finished", { timeoutMs: 3600_000, intervalMs: 500 });

  test("both end whole and exact", { timeout: 2 * 3600_000 }, async () => {
    let page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    await section(page, "Accounts");
    const zip = Buffer.from(await (await fetch(`${stack.sandbox.base}/__sandbox/export.zip?partRows=2000`)).arrayBuffer());
    await page.locator('input[type="file"]').setInputFiles({ name: "export_tidora_sample.zip", mimeType: "application/zip", buffer: zip });
    await page.getByText(/^Imported \d[\d,]* rows of your data export: [\d,]+ items are still on Reddit/).waitFor({ timeout: 30 * 60_000 });
    await section(page, "Clean Up");
    await page.getByText(/^Your history may be incomplete/).waitFor({ state: "detached", timeout: 10 * 60_000 });
    await page.getByText(/match the current filters\.$/).waitFor({ timeout: 10 * 60_000 });
    await actionCard(page, "Delete").click();
    await setToggle(page, "Save a copy first", true);
    await setToggle(page, "Preview before changing anything", true);
    const before = await stack.sandbox.items();

    // The preview, with the page's processor slowed twentyfold so that the cuts meet it mid-way.
    const slow = await page.context().newCDPSession(page);
    await slow.send("Emulation.setCPUThrottlingRate", { rate: 20 });
    let started = Date.now();
    await page.getByRole("button", { name: "Preview selected items" }).click();
    const preview = await waitFor("the preview in the ledger", async () => (await api("/api/ledger/unfinished")).json?.run,
      { timeoutMs: 600_000, intervalMs: 100 });
    assert.equal(preview.preview, true);
    console.log(`# preview ${preview.runId}: ${preview.total} items registered in ${Date.now() - started} ms`);
    await reach(preview.runId, 0.2, preview.total);
    console.log(`# ${Math.round((Date.now() - started) / 1000)} s: the page reloaded at ${(await head(preview.runId)).done}`);
    await page.reload();
    const slowAgain = await page.context().newCDPSession(page);
    await slowAgain.send("Emulation.setCPUThrottlingRate", { rate: 20 });
    await reach(preview.runId, 0.6, preview.total);
    console.log(`# ${Math.round((Date.now() - started) / 1000)} s: the service killed at ${(await head(preview.runId)).done}`);
    await killService();
    await finished(preview.runId);
    const previewHead = await head(preview.runId);
    console.log(`# preview finished in ${Math.round((Date.now() - started) / 1000)} s: ${JSON.stringify(previewHead.counts)}`);
    await slowAgain.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    assert.equal(previewHead.counts.checked, previewHead.total);
    assert.deepEqual(changedNames(before, await stack.sandbox.items()), [], "the preview changed nothing on Reddit");
    const report = (await api(`/api/ledger/runs/${preview.runId}/report?limit=1&counts=1`)).json;
    assert.equal(report.counts.checked, previewHead.total);
    await page.getByText("Preview ready.").waitFor({ timeout: 120_000 });
    await screenshot(page, "one-record-preview-done");

    // The live run of the same plan.
    await setToggle(page, "Preview before changing anything", false);
    started = Date.now();
    await startConfirmedRun(page, "Start deleting", "Delete");
    const live = await waitFor("the live run in the ledger", async () => {
      const run = (await api("/api/ledger/unfinished")).json?.run;
      return run && !run.preview ? run : undefined;
    }, { timeoutMs: 600_000, intervalMs: 200 });
    console.log(`# live run ${live.runId}: ${live.total} items`);
    assert.equal(live.total, previewHead.total, "the live run is over the preview's items");
    await reach(live.runId, 0.3, live.total);
    console.log(`# ${Math.round((Date.now() - started) / 1000)} s: the page reloaded at ${(await head(live.runId)).done}`);
    await page.reload();
    await reach(live.runId, 0.6, live.total);
    console.log(`# ${Math.round((Date.now() - started) / 1000)} s: the service killed at ${(await head(live.runId)).done}`);
    await killService();
    await finished(live.runId);
    const liveHead = await head(live.runId);
    console.log(`# live run finished in ${Math.round((Date.now() - started) / 1000)} s: ${JSON.stringify(liveHead.counts)}`);
    await screenshot(page, "one-record-live-done");

    // Exact: exactly the run's items deleted, each once, one saved copy each.
    const ledgerItems = [];
    for (let from = 0; from !== null; ) {
      const part = (await api(`/api/ledger/runs/${live.runId}/items?from=${from}&limit=5000`, { timeoutMs: 60_000 })).json;
      ledgerItems.push(...part.items);
      from = part.next;
    }
    const names = ledgerItems.map((entry) => entry.itemId).sort();
    const after = await stack.sandbox.items();
    assert.deepEqual(changedNames(before, after), names, "exactly the run's items changed");
    const deletes = new Map();
    for (const request of await (await fetch(`${stack.sandbox.base}/__sandbox/requests`)).json()) {
      if (request.path === "/api/del") deletes.set(request.thing, (deletes.get(request.thing) ?? 0) + 1);
    }
    const twice = [...deletes].filter(([, count]) => count > 1);
    console.log(`# deletes sent: ${[...deletes.values()].reduce((a, b) => a + b, 0)}, items deleted twice: ${twice.length}`);
    assert.deepEqual([liveHead.counts.deleted, liveHead.counts.failed, liveHead.counts.skipped], [live.total, 0, 0]);
    assert.equal(twice.length, 0);
  });
});
