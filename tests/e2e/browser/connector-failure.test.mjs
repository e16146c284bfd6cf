// Reddit failing mid-run (the sandbox answering every request with 503): the run waits, says when it
// tries again, and once Reddit answers it finishes by itself; nothing is done twice or left out.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { changedNames, chooseSmallCommentSet } from "../lib/expectations.mjs";
import { api, serviceItems } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, watchForText, screenshot, setToggle, signInThroughBrowser, ledgerRun, waitForDone,
  startConfirmedRun,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("a connector failure mid-run", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();
  const shared = {};

  test("the run waits while Reddit fails and goes on by itself once it answers again", async () => {
    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const loaded = await serviceItems();
    const chosen = chooseSmallCommentSet(loaded, { min: 4, max: 8 });
    assert.ok(chosen, "the sample history has a small set of comments to clean up");
    await composeCommentJob(page, chosen, "Replace + delete");
    await setToggle(page, "Preview before changing anything", false);
    const before = await beforeRun(stack.sandbox);
    await stack.sandbox.faults({ delayMs: 250 });
    await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
    await waitForDone(page, 2);
    await stack.sandbox.faults({ failEvery: 1, delayMs: 0 });
    await page.getByText(/^Reddit cannot be reached; trying again at \d\d:\d\d\.$/).first().waitFor({ timeout: 120_000 });
    await page.getByText("Waiting to try again", { exact: true }).first().waitFor();
    const waiting = await ledgerRun();
    assert.equal(waiting.state, "working", "the ledger keeps the run working, not paused for the person");
    assert.ok(waiting.remaining > 0 && waiting.remaining < chosen.items.length);
    const changed = changedNames(before.items, await stack.sandbox.items());
    assert.ok(changed.every((name) => chosen.items.some((item) => item.id === name)), "only chosen items changed");
    await screenshot(page, "clean-up-waiting-for-reddit");
    const finished = await watchForText(page, "Cleanup finished.");
    await stack.sandbox.faults({ failEvery: 0 });
    await finished(240_000);
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
    await screenshot(page, "clean-up-resumed-after-failure");
    shared.page = page;
  });

  // The comments deleted before the failure must leave the page's list too, or the next run would
  // be offered items that no longer exist.
  test("after the resumed run the list no longer offers the comments deleted before the failure", async () => {
    await shared.page.getByText("No items match the current filters.").waitFor({ timeout: 5000 });
  });
});
