// Pausing and resuming a live run, closing the page mid-run, and killing the service mid-item, each
// resumed from the service's run ledger. The sandbox answers slowly here so that a run is still
// going when the test acts.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { changedNames, chooseSmallCommentSet } from "../lib/expectations.mjs";
import { api, serviceItems, waitFor } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, watchForText, runOrder, screenshot, section, setToggle, signInThroughBrowser, ledgerRun, localStorageUse,
  waitForDone, waitForPaused, startConfirmedRun, killServiceMidRun,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("pause, resume and a closed page", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();
  let page;
  const used = [];

  async function startLiveRun(target) {
    const loaded = await serviceItems();
    const chosen = chooseSmallCommentSet(loaded, { min: 4, max: 8, exclude: used });
    assert.ok(chosen, "the sample history has a small set of comments to clean up");
    used.push(chosen.subreddit);
    await composeCommentJob(target, chosen, "Replace + delete");
    await setToggle(target, "Preview before changing anything", false);
    await target.getByText(`Preview is off. This will replace and delete matching items for ${chosen.items.length} matching items immediately. Saved copies are on.`).waitFor();
    const before = await beforeRun(stack.sandbox);
    await stack.sandbox.faults({ delayMs: 250 });
    await startConfirmedRun(target, "Start replacing + deleting", "Replace + delete");
    return { chosen, before, ordered: runOrder(chosen.items).map((item) => item.id) };
  }

  test("Pause stops after the current item; Resume finishes the rest", async () => {
    page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const { chosen, before, ordered } = await startLiveRun(page);
    await waitForDone(page, 1);
    await page.getByRole("button", { name: "Pause" }).click();
    const left = await waitForPaused(page);
    await stack.sandbox.faults({ delayMs: 0 });
    const done = chosen.items.length - left;
    assert.ok(left > 0 && done > 0, `paused part-way (${done} done, ${left} left)`);
    assert.deepEqual(changedNames(before.items, await stack.sandbox.items()), ordered.slice(0, done).sort(),
      "only the items done before the pause changed");
    const run = await ledgerRun();
    assert.equal(run.state, "paused");
    assert.equal(run.remaining, left);
    assert.equal(run.done, done);
    assert.deepEqual(run.openItems.map((item) => item.id), ordered.slice(done));
    const stored = await localStorageUse(page);
    assert.ok(!stored.oldRecord && stored.used < 64 * 1024, `local storage holds only a small pointer (${stored.used} characters)`);
    await page.getByRole("button", { name: "Stop" }).waitFor();
    await screenshot(page, "clean-up-paused");
    const finished = await watchForText(page, "Cleanup finished.");
    await page.getByRole("button", { name: "Resume", exact: true }).click();
    await finished();
    await page.getByText("No items match the current filters.").waitFor();
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
    await waitFor("the finished run to leave nothing unfinished", async () => (await ledgerRun()) === null, { timeoutMs: 3000 });
  });

  test("closing the page mid-run leaves the run in the ledger, and a new page resumes it by itself", async () => {
    await stack.sandbox.faults({ delayMs: 0 });
    const { chosen, before, ordered } = await startLiveRun(page);
    await waitForDone(page, 1);
    await page.close();
    await new Promise((resolve) => setTimeout(resolve, 1000)); // the request in flight lands
    await stack.sandbox.faults({ delayMs: 0 });
    const changedWhileClosed = changedNames(before.items, await stack.sandbox.items());
    assert.ok(changedWhileClosed.length >= 1 && changedWhileClosed.every((name) => chosen.items.some((item) => item.id === name)),
      "only chosen items changed before the page closed");

    const run = await ledgerRun();
    const left = run.remaining;
    assert.equal(run.state, "working", "a closed page does not count as the person pausing");
    assert.deepEqual(run.openItems.map((item) => item.id), ordered.slice(ordered.length - left));
    page = await openApp(stack.context);
    // No Resume: the new page takes the run up by itself and says why.
    await page.getByText("Resumed by itself after Tidora's page was reloaded.", { exact: true }).first().waitFor({ timeout: 30_000 });
    await screenshot(page, "clean-up-restored");
    await waitFor("the run to finish by itself", async () => (await api("/api/ledger/unfinished")).json?.run === null, { timeoutMs: 60_000 });
    await page.getByText("No items match the current filters.").waitFor();
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
  });

  test("a run paused before quitting resumes after Tidora starts again", async () => {
    const { chosen, before } = await startLiveRun(page);
    await waitForDone(page, 1);
    await page.getByRole("button", { name: "Pause" }).click();
    const left = await waitForPaused(page);
    await stack.sandbox.faults({ delayMs: 0 });
    await page.close();
    await stack.restartService();

    page = await openApp(stack.context);
    assert.equal(await waitForPaused(page), left, "the new page offers the same paused run");
    if (!(await api("/api/reddit/status")).json.connected) {
      // Without a secret store the service kept no token: the page says so where it matters (the
      // top bar no longer shows the account, Resume waits beside "Sign in to Reddit"), the person
      // signs in again, then resumes.
      const run = page.getByRole("region", { name: "Cleanup run" });
      await run.getByRole("button", { name: "Sign in to Reddit" }).waitFor();
      assert.equal(await run.getByRole("button", { name: "Resume", exact: true }).isDisabled(), true, "Resume waits for the sign-in");
      await page.getByRole("button", { name: "No account" }).waitFor();
      await screenshot(page, "resume-needs-sign-in");
      await signInThroughBrowser(page, stack, { waitForHistory: false });
      await section(page, "Clean Up");
    }
    const resume = page.getByRole("button", { name: "Resume", exact: true });
    await resume.and(page.locator(":enabled")).waitFor({ timeout: 30_000 });
    const finished = await watchForText(page, "Cleanup finished.");
    await resume.click();
    await finished();
    await page.getByText("No items match the current filters.").waitFor();
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
  });

  test("a service killed mid-item: the page waits, and after its restart the run finishes by itself, once", async () => {
    // A fresh page whose history load has ended, so nothing resets the job being composed.
    await page.close();
    page = await openApp(stack.context);
    await section(page, "Clean Up");
    await page.getByText(/match the current filters\.$/).waitFor({ timeout: 30_000 });
    const { chosen, before } = await startLiveRun(page);
    await waitForDone(page, 1);
    await killServiceMidRun(page, stack);
    // No Resume: once the service answers and the sign-in is valid, the run goes on by itself.
    await waitFor("the run to finish by itself", async () => (await api("/api/ledger/unfinished")).json?.run === null, { timeoutMs: 90_000 });
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
    // Every changed item has its one saved copy.
    const copies = (await api("/api/archive?limit=1000")).json.records.filter((record) => chosen.items.some((item) => item.id === record.item.id));
    assert.deepEqual(copies.map((record) => record.item.id).sort(), chosen.items.map((item) => item.id).sort());
  });
});
