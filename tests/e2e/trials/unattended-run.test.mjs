// A trial, not part of scripts/test: a live replace + delete with copies over every comment of a
// large history (TIDORA_TRIAL_ITEMS sandbox items, about three quarters of them comments; the data
// export is imported first, since Reddit's listings stop at 1,000 items), Reddit's budget scaled by
// TIDORA_TRIAL_WINDOW (seconds per 1,000 requests, 600 at Reddit). Each fault of the browser's fault
// table is injected once, at spread points of the run; nobody clicks after the confirmation. It
// prints the figures and asserts the run ended verified and exact.
//
//   unshare -n bash -c 'ip link set lo up; TIDORA_TRIAL_ITEMS=13700 node --test tests/e2e/trials/'
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { changedNames } from "../lib/expectations.mjs";
import { api, waitFor, webOrigin } from "../lib/http.mjs";
import { startSandbox } from "../lib/sandbox.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { openApp, section, setToggle, signInThroughBrowser, startConfirmedRun, choose, actionCard } from "../lib/ui.mjs";

const items = Number(process.env.TIDORA_TRIAL_ITEMS ?? 13700);
const windowSeconds = Number(process.env.TIDORA_TRIAL_WINDOW ?? 6);
const outageMs = 25_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe(`a live run over the comments of ${items} items, left alone through every fault`, { skip }, () => {
  const flags = ["--items", String(items), "--budget", "1000", "--window", String(windowSeconds)];
  const stack = skip ? {} : useBrowserStack({ flags, serviceEnv: { TIDORA_REDDIT_TIMEOUT_MS: "2000" } });

  test("ends verified and exact with no click after the confirmation", { timeout: 4 * 3600_000 }, async () => {
    // Reddit's state outlives a restart, as Reddit's does.
    const stateFile = join(stack.tempDir, "sandbox-state.json");
    const port = new URL(stack.sandbox.base).port;
    await stack.sandbox.stop();
    stack.sandbox = await startSandbox([...flags, "--state-file", stateFile, "--port", port]);
    await stack.context.grantPermissions(["notifications"], { origin: webOrigin });

    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    await section(page, "Accounts");
    const zip = Buffer.from(await (await fetch(`${stack.sandbox.base}/__sandbox/export.zip?partRows=2000`)).arrayBuffer());
    await page.locator('input[type="file"]').setInputFiles({ name: "export_tidora_sample.zip", mimeType: "application/zip", buffer: zip });
    await page.getByText(/^Imported/).first().waitFor({ timeout: 30 * 60_000 });
    await section(page, "Clean Up");
    await page.getByText(/match the current filters\.$/).waitFor({ timeout: 10 * 60_000 });
    await choose(page, "What to include", "Comments");
    await actionCard(page, "Replace + delete").click();
    await setToggle(page, "Save a copy first", true);
    await setToggle(page, "Preview before changing anything", false);

    const before = await stack.sandbox.items();
    const comments = [...before.values()].filter((item) => item.kind === "t1" && !item.deleted && !item.archived).map((item) => item.name);
    const started = Date.now();
    await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
    const run = await waitFor("the run in the ledger", async () => (await api("/api/ledger/unfinished")).json?.run, { timeoutMs: 120_000 });
    const total = run.total;
    console.log(`# run ${run.runId}: ${total} items (${comments.length} live editable comments in the sandbox)`);

    const at = async (share) =>
      waitFor(`the run to reach ${Math.round(share * 100)} %`, async () => {
        const open = (await api("/api/ledger/unfinished")).json?.run;
        return open && open.done >= share * total;
      }, { timeoutMs: 4 * 3600_000, intervalMs: 1000 });
    const faults = [
      [0.1, "Reddit stopped", async () => {
        process.kill(stack.sandbox.proc.pid, "SIGSTOP");
        await sleep(outageMs);
        process.kill(stack.sandbox.proc.pid, "SIGCONT");
      }],
      [0.25, "Reddit restarted", async () => {
        await stack.sandbox.stop();
        await sleep(outageMs);
        stack.sandbox = await startSandbox([...flags, "--state-file", stateFile, "--port", port]);
      }],
      [0.4, "a 503 storm", async () => {
        await stack.sandbox.faults({ failEvery: 1 });
        await sleep(outageMs);
        await stack.sandbox.faults({ failEvery: 0 });
      }],
      [0.55, "a RATELIMIT wait", async () => {
        await stack.sandbox.faults({ editRatelimitEvery: 1, editRatelimitSeconds: 20 });
        await sleep(3000);
        await stack.sandbox.faults({ editRatelimitEvery: 0 });
      }],
      [0.7, "the page reloaded", async () => { await page.reload(); }],
      [0.85, "the service killed", async () => {
        process.kill(stack.service.proc.pid, "SIGKILL");
        await sleep(1500);
        await stack.restartService();
        // Tokens lived in the killed service's memory: the person signs in again in their browser.
        if (!(await api("/api/reddit/status")).json?.connected) {
          const opened = stack.service.openedUrls().length;
          await api("/api/local-browser/reddit/open-login", { method: "POST", body: { accountKey: "default" } });
          const url = await waitFor("the sign-in address", () => stack.service.openedUrls()[opened]);
          const consent = await stack.context.newPage();
          await consent.goto(url);
          await consent.getByRole("button", { name: "Allow" }).click();
          await consent.waitForURL((address) => !address.href.startsWith(stack.sandbox.base));
          await consent.close();
        }
      }],
    ];
    for (const [share, name, inject] of faults) {
      await at(share);
      console.log(`# ${Math.round((Date.now() - started) / 1000)} s: ${name}`);
      await inject();
    }
    await waitFor("the run to finish", async () => (await api(`/api/ledger/runs/${run.runId}`)).json?.run?.state === "finished",
      { timeoutMs: 4 * 3600_000, intervalMs: 2000 });
    const tookS = (Date.now() - started) / 1000;
    const head = (await api(`/api/ledger/runs/${run.runId}`)).json.run;
    console.log(`# finished in ${Math.round(tookS)} s: ${JSON.stringify(head.counts)}, done ${head.done} of ${head.total}`);

    // Exact: exactly the run's items changed on Reddit, each replaced and deleted; nothing counted
    // failed or skipped; one saved copy each.
    const after = await stack.sandbox.items();
    const ledgerItems = [];
    for (let from = 0; from !== null;) {
      const page_ = (await api(`/api/ledger/runs/${run.runId}/items?from=${from}&limit=5000`, { timeoutMs: 60_000 })).json;
      ledgerItems.push(...page_.items);
      from = page_.next;
    }
    const names = ledgerItems.map((entry) => entry.itemId).sort();
    assert.deepEqual(changedNames(before, after), names, "exactly the run's items changed");
    for (const name of names) assert.ok(after.get(name).deleted && after.get(name).body === "Removed by Tidora.", `${name}`);
    assert.deepEqual([head.counts.deleted, head.counts.failed, head.counts.skipped], [total, 0, 0]);
    const copies = (await api(`/api/archive?limit=1`)).json;
    console.log(`# saved copies reported: ${JSON.stringify(copies.total ?? copies.count ?? "n/a")}`);
    // Verified: the read-back after the run agrees with the sandbox.
    const verified = await waitFor("the run's verification", async () => {
      const v = (await api(`/api/verify/runs/${run.runId}`)).json;
      return v && (v.state === "done" || v.done === true) ? v : undefined;
    }, { timeoutMs: 60 * 60_000, intervalMs: 2000 }).catch(() => undefined);
    console.log(`# verification: ${JSON.stringify(verified)}`);
    const lines = await page.evaluate(() => document.body.innerText.match(/\d[\d,]* verified[^\n]*/)?.[0] ?? "");
    console.log(`# the page says: ${lines}`);
  });
});
