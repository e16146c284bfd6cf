// Runs left alone: faults injected into a live replace + delete with copies, once it has finished
// its first item, against the real service and sandbox. Nobody clicks after the confirmation: the
// run waits out what passes by itself and carries on, and ends finished with every item replaced
// and deleted exactly once, one saved copy each, nothing else touched, and the ledger's counts
// equal to the sandbox's state.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { changedNames, chooseFreshComments } from "../lib/expectations.mjs";
import { api, serviceItems, waitFor, webOrigin } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, sandboxFlagsWithItems, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun, waitForDone,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

/** Signs the service in again as a person would in their browser, without touching Tidora's page. */
async function signInAgainOutsideThePage(stack) {
  const opened = stack.service.openedUrls().length;
  const start = await api("/api/local-browser/reddit/open-login", { method: "POST", body: { accountKey: "default" } });
  assert.equal(start.status, 200, JSON.stringify(start.json));
  const url = await waitFor("the service to open the sign-in address", () => stack.service.openedUrls()[opened]);
  const consent = await stack.context.newPage();
  await consent.goto(url);
  await consent.getByRole("button", { name: "Allow" }).click();
  await consent.waitForURL((address) => !address.href.startsWith(stack.sandbox.base));
  await consent.close();
}

// Each fault: what is done to the running stack once the first item is finished, and what the
// page must have said meanwhile.
// Outages last longer than the service's own few quick retries, so the page's waiting is what
// carries the run through.
const outageMs = 25_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const redditWaits = /^Reddit cannot be reached; trying again at \d\d:\d\d\.$/;

const faults = [
  {
    name: "Reddit stopped and continued",
    async inject(stack) {
      process.kill(stack.sandbox.proc.pid, "SIGSTOP");
      await sleep(outageMs);
      process.kill(stack.sandbox.proc.pid, "SIGCONT");
    },
    says: redditWaits,
  },
  {
    name: "Reddit restarted",
    async inject(stack) {
      await stack.restartSandbox(outageMs);
    },
    says: redditWaits,
    // A restarted sandbox starts its request log afresh: only its state tells what happened.
    freshLog: true,
  },
  {
    name: "a 503 storm",
    async inject(stack) {
      await stack.sandbox.faults({ failEvery: 1 });
      await sleep(outageMs);
      await stack.sandbox.faults({ failEvery: 0 });
    },
    says: redditWaits,
  },
  {
    name: "a RATELIMIT wait",
    before: (stack) => stack.sandbox.faults({ editRatelimitEvery: 4, editRatelimitSeconds: 15 }),
    async inject() {},
    after: (stack) => stack.sandbox.faults({ editRatelimitEvery: 0 }),
    says: /^Reddit asked Tidora to wait until \d\d:\d\d\.$/,
  },
  {
    name: "the page reloaded",
    async inject(stack, page) {
      await page.reload();
    },
    log: "Resumed by itself after Tidora's page was reloaded.",
  },
  {
    // Reddit applies a change but its answer never arrives (a 504 after the write): the service
    // reads the item back and records the change done, so nothing is sent twice.
    name: "a lost answer to a delete or an edit",
    before: (stack) => stack.sandbox.faults({ loseWriteAnswerEvery: 3 }),
    async inject() {},
    after: (stack) => stack.sandbox.faults({ loseWriteAnswerEvery: 0 }),
    // Every write that reached Reddit counts, answered or not.
    lostAnswers: true,
  },
  {
    // Killed as the page sends an item's copy, before it reaches the service. (A kill while a
    // change is out at Reddit is decided by reading the item back: the crash matrix's business.)
    name: "the service killed",
    async inject(stack, page) {
      let killed;
      const done = new Promise((resolve) => { killed = resolve; });
      const pattern = /\/api\/ledger\/runs\/\d+\/items\/\d+\/copy$/;
      await page.route(pattern, async (route) => {
        process.kill(stack.service.proc.pid, "SIGKILL");
        await route.abort("connectionreset").catch(() => undefined);
        killed();
      });
      await done;
      await page.unroute(pattern);
      await sleep(1500);
      await stack.restartService();
      // Tokens live in memory in tests (a desktop keeps them in the system's secret store), so
      // the person signs in again in their browser; Tidora's page gets no click.
      if (!(await api("/api/reddit/status")).json?.connected) await signInAgainOutsideThePage(stack);
    },
  },
];

describe("runs left alone carry on through faults", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({
    flags: sandboxFlagsWithItems(400),
    serviceEnv: { TIDORA_REDDIT_TIMEOUT_MS: "2000" },
  });
  const used = new Set();

  test("the sandbox keeps its state across a restart", async () => {
    // The restart case needs Reddit's state (tokens, edits) to outlive the process, as Reddit's does.
    const stateFile = join(stack.tempDir, "sandbox-state.json");
    const port = new URL(stack.sandbox.base).port;
    await stack.sandbox.stop();
    const { startSandbox } = await import("../lib/sandbox.mjs");
    stack.sandbox = await startSandbox([...sandboxFlagsWithItems(400), "--state-file", stateFile, "--port", port]);
    const flags = ["--items", "400", "--budget", "1000", "--window", "60", "--state-file", stateFile];
    stack.restartSandbox = async (downMs) => {
      await stack.sandbox.stop();
      await sleep(downMs);
      stack.sandbox = await startSandbox([...flags, "--port", port]);
    };
    await stack.context.grantPermissions(["notifications"], { origin: webOrigin });
  });

  for (const fault of faults) {
    test(fault.name, async () => {
      const page = await openApp(stack.context);
      await page.addInitScript(() => {
        // Keeps every notification the page shows and every run status line, across reloads.
        const keep = (key, value) => {
          const list = JSON.parse(sessionStorage.getItem(key) ?? "[]");
          if (list[list.length - 1] !== value) list.push(value);
          sessionStorage.setItem(key, JSON.stringify(list));
        };
        window.Notification = class extends window.Notification {
          constructor(title, options) {
            super(title, options);
            keep("shownNotifications", `${title}: ${options?.body ?? ""}`);
          }
        };
        new MutationObserver(() => {
          for (const el of document.querySelectorAll(".run-status-message")) keep("statusLines", el.textContent.trim());
        }).observe(document, { subtree: true, childList: true, characterData: true });
      });
      await page.reload();
      if (!(await api("/api/reddit/status")).json?.connected) await signInThroughBrowser(page, stack);
      else {
        await section(page, "Clean Up");
        await page.getByText(/match the current filters\.$/).waitFor({ timeout: 30_000 });
      }
      const chosen = chooseFreshComments(await serviceItems(), used, { min: 4, max: 8 });
      assert.ok(chosen, "the sample history has a small set of comments left for this case");
      const names = chosen.items.map((item) => item.id);
      for (const name of names) used.add(name);
      await composeCommentJob(page, chosen, "Replace + delete");
      await setToggle(page, "Preview before changing anything", false);
      const before = await beforeRun(stack.sandbox);
      await fault.before?.(stack);
      // Slow answers give the fault a moment between items to land in.
      await stack.sandbox.faults({ delayMs: 300 });

      await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
      await waitForDone(page, 1);
      assert.match(await page.title(), /^Tidora · \d+ of \d+$/, "the title shows the run's progress");
      await fault.inject(stack, page);
      const ended = async () => {
        const runs = (await api("/api/ledger/runs?limit=1")).json?.runs ?? [];
        return runs[0]?.state === "finished" && runs[0].total === names.length;
      };
      await waitFor("the run to finish by itself", ended, { timeoutMs: 240_000, intervalMs: 500 }).catch(async (error) => {
        const lines = await page.evaluate(() => sessionStorage.getItem("statusLines")).catch(() => "");
        throw new Error(`${error.message}; the page said ${lines}`);
      });
      await page.waitForFunction(() => document.title === "Tidora", null, { timeout: 30_000 });
      const lines = await page.evaluate(() => JSON.parse(sessionStorage.getItem("statusLines") ?? "[]"));
      if (fault.says) assert.ok(lines.some((line) => fault.says.test(line)), `the page said ${fault.says}: ${JSON.stringify(lines)}`);
      if (fault.log) assert.ok(lines.includes(fault.log), `the page said "${fault.log}": ${JSON.stringify(lines)}`);
      // (Only a sign-in lost with the killed service's memory may ask for the person; see above.)
      const asked = lines.filter((line) => /^Interrupted|^Paused|^Waiting for you/.test(line) && !line.startsWith("Paused until you sign in"));
      assert.deepEqual(asked, [], `the run never waited for a click: ${JSON.stringify(lines)}`);
      await fault.after?.(stack);
      await stack.sandbox.faults({ delayMs: 0 });
      await screenshot(page, `unattended-${fault.name.replace(/\W+/g, "-")}`);

      // The sandbox: exactly the planned items changed, each replaced once and deleted once.
      if (fault.freshLog) {
        const after = await stack.sandbox.items();
        assert.deepEqual(changedNames(before.items, after), [...names].sort(), "exactly the chosen items changed");
        for (const name of names) assert.ok(after.get(name).deleted && after.get(name).body === "Removed by Tidora.", `${name} replaced, then deleted`);
      } else {
        await assertOnlyChanged(stack.sandbox, before, names, "editDelete");
        const requests = (await stack.sandbox.requests()).slice(before.requestCount).filter((r) => names.includes(r.thing));
        const reached = (r) => (r.status === 200 || (fault.lostAnswers && r.status === 504)) && !r.error;
        const applied = (path) =>
          requests.filter((r) => r.method === "POST" && r.path === path && reached(r)).map((r) => r.thing).sort();
        const log = JSON.stringify(requests.map((r) => [r.path, r.thing, r.status, r.error]));
        if (fault.lostAnswers) assert.ok(requests.some((r) => r.status === 504), `some answers were lost: ${log}`);
        assert.deepEqual(applied("/api/editusertext"), [...names].sort(), `each item's text was replaced once: ${log}`);
        assert.deepEqual(applied("/api/del"), [...names].sort(), `each item was deleted once: ${log}`);
      }
      // Saved copies: one for every changed item, none lost, none doubled.
      const copies = (await api("/api/archive?limit=1000")).json.records.filter((record) => names.includes(record.item.id));
      assert.deepEqual(copies.map((record) => record.item.id).sort(), [...names].sort());
      // The ledger: finished, every item deleted, nothing counted failed or skipped.
      await waitFor("the run to leave nothing unfinished", async () => (await api("/api/ledger/unfinished")).json?.run === null);
      const run = (await api("/api/ledger/runs?limit=1")).json.runs[0];
      assert.equal(run.state, "finished");
      assert.deepEqual([run.counts.deleted, run.counts.failed, run.counts.skipped, run.done], [names.length, 0, 0, names.length]);
      // The person was told how it ended.
      const shown = await page.evaluate(() => JSON.parse(sessionStorage.getItem("shownNotifications") ?? "[]"));
      assert.ok(shown.some((n) => n === `Tidora finished the cleanup: ${names.length} replaced and deleted.`),
        `a notification gave the counts: ${JSON.stringify(shown)}`);
      await page.close();
    });
  }
});
