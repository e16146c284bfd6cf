// Crashes at every step of an item, resumed from the service's run ledger. A live replace + delete
// with copies is cut at its second item, either by a SIGKILL of the service or by the page closing
// without warning, at each step: before its copy reaches the service, after the copy is committed,
// after its replace, after its delete (each "after" once the service has done and recorded the step
// but before the page hears the answer). The run resumes by itself, with no click, and the sandbox
// and the ledger must then show every planned item replaced and deleted exactly once, one saved
// copy each, and nothing else touched.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { chooseFreshComments } from "../lib/expectations.mjs";
import { api, serviceItems, serviceOrigin, waitFor } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, sandboxFlagsWithItems, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, section, setToggle, signInThroughBrowser, startConfirmedRun,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

// The item cut short: the second of the run, so one finished item stands before it.
const position = 1;
const steps = [
  { step: "before the copy", request: "copy", reaches: false },
  { step: "after the copy", request: "copy", reaches: true },
  { step: "after the replace", request: "edit", reaches: true },
  { step: "after the delete", request: "delete", reaches: true },
];
const crashes = ["the service is killed", "the page closes"];
const cases = crashes.flatMap((crash) => steps.map((s) => ({ crash, ...s })));

describe("crash matrix: a run cut at each step of an item resumes without losing or repeating anything", { skip }, () => {
  // More history than the other files, so that every case has a small set of comments of its own.
  const flags = sandboxFlagsWithItems(400);
  const stack = skip ? {} : useBrowserStack({ flags });
  const used = new Set();
  let page;

  // A new page whose history load has ended, so nothing resets the job being composed.
  async function freshPage() {
    if (page && !page.isClosed()) await page.close();
    page = await openApp(stack.context);
    if (!(await api("/api/reddit/status")).json?.connected) await signInThroughBrowser(page, stack);
    else {
      await section(page, "Clean Up");
      await page.getByText(/match the current filters\.$/).waitFor({ timeout: 30_000 });
    }
  }

  for (const c of cases) {
    test(`${c.crash} ${c.step}`, async () => {
      await freshPage();
      const chosen = chooseFreshComments(await serviceItems(), used, { min: 3, max: 8 });
      assert.ok(chosen, "the sample history has a small set of comments left for this case");
      const names = chosen.items.map((item) => item.id);
      for (const name of names) used.add(name);
      await composeCommentJob(page, chosen, "Replace + delete");
      await setToggle(page, "Preview before changing anything", false);
      await page.getByText(`This will replace and delete matching items for ${names.length} matching items immediately.`, { exact: false }).waitFor();
      const before = await beforeRun(stack.sandbox);

      // The crash, at the chosen request of the chosen item; once.
      let crashed;
      const crashDone = new Promise((resolve) => { crashed = resolve; });
      const pattern = new RegExp(`^${serviceOrigin}/api/ledger/runs/\\d+/items/${position}/${c.request}$`);
      let fired = false;
      await page.route(pattern, async (route) => {
        if (fired) return route.continue();
        fired = true;
        if (c.reaches) await route.fetch(); // the service does and records the step; its answer is lost
        if (c.crash === "the service is killed") {
          process.kill(stack.service.proc.pid, "SIGKILL");
          await route.abort("connectionreset").catch(() => undefined);
        } else {
          await page.close();
        }
        crashed();
      });
      await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
      await crashDone;
      if (!page.isClosed()) await page.unroute(pattern);

      // What the ledger holds open: every item from the one cut short, or after it once it was deleted.
      const open = names.length - position - (c.step === "after the delete" ? 1 : 0);
      // Nobody presses Resume: the run goes on by itself once the service answers (and, with the
      // tokens of a restarted service lost from memory, once the person has signed in again).
      if (c.crash === "the service is killed") {
        await page.getByText(/^Tidora's local service is not answering; trying again at \d\d:\d\d\.$/).first().waitFor({ timeout: 60_000 });
        await stack.restartService();
        assert.equal((await api("/api/ledger/unfinished")).json.run.remaining, open);
        if (!(await api("/api/reddit/status")).json?.connected) {
          await signInThroughBrowser(page, stack, { waitForHistory: false });
          await section(page, "Clean Up");
        }
      } else {
        const held = await api(`/api/ledger/runs/${(await api("/api/ledger/unfinished")).json.run.runId}/items?limit=100`);
        assert.equal((await api("/api/ledger/unfinished")).json.run.remaining, open,
          `the ledger holds every item not finished, and only those: ${JSON.stringify(held.json.items.map((i) => [i.position, i.itemId, i.state]))} names ${names}`);
        page = await openApp(stack.context);
      }
      await waitFor("the run to finish by itself", async () => (await api("/api/ledger/runs?limit=1")).json?.runs?.[0]?.state === "finished",
        { timeoutMs: 90_000, intervalMs: 250 });

      // The sandbox: exactly the planned items, each replaced once and deleted once.
      await assertOnlyChanged(stack.sandbox, before, names, "editDelete");
      const requests = (await stack.sandbox.requests()).slice(before.requestCount);
      const sent = (path) => requests.filter((r) => r.method === "POST" && r.path === path).map((r) => r.thing).sort();
      const log = JSON.stringify(requests.filter((r) => r.method === "POST").map((r) => [r.path, r.thing, r.status, r.time]));
      assert.deepEqual(sent("/api/editusertext"), [...names].sort(), `each item's text was replaced once: ${log} names ${names}`);
      assert.deepEqual(sent("/api/del"), [...names].sort(), "each item was deleted once");
      // Saved copies: one for every changed item, none lost, none doubled.
      const copies = (await api("/api/archive?limit=1000")).json.records.filter((record) => names.includes(record.item.id));
      assert.deepEqual(copies.map((record) => record.item.id).sort(), [...names].sort());
      // The ledger: the run finished, every item deleted, its counts matching the sandbox.
      await waitFor("the run to leave nothing unfinished", async () => (await api("/api/ledger/unfinished")).json?.run === null);
      const run = (await api("/api/ledger/runs?limit=1")).json.runs[0];
      assert.equal(run.state, "finished");
      assert.equal(run.counts.deleted, names.length);
      assert.equal(run.done, names.length);
      const items = (await api(`/api/ledger/runs/${run.runId}/items?limit=100`)).json.items;
      assert.deepEqual(items.map((item) => item.item.id).sort(), [...names].sort());
      assert.ok(items.every((item) => item.state === "deleted" && item.copiedAt && item.replacedAt && item.deletedAt),
        "every item has its copy, replace and delete times");
    });
  }
});
