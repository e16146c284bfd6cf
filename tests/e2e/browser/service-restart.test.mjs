// The local service dies in the middle of a live run and comes back: the page says so in words, the
// run waits for it, and once the person has signed in again (tokens lived in memory) the run goes
// on by itself and finishes, with no Resume pressed.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { chooseSmallCommentSet } from "../lib/expectations.mjs";
import { api, serviceItems } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { startService } from "../lib/service.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun, waitForDone,
  watchForText,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("the local service stopping mid-run", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();

  test("the page says what happened, and the run finishes by itself once the service is back", async () => {
    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 4, max: 8 });
    assert.ok(chosen, "the sample history has a small set of comments to clean up");
    await composeCommentJob(page, chosen, "Replace text");
    await setToggle(page, "Preview before changing anything", false);
    const before = await beforeRun(stack.sandbox);
    await stack.sandbox.faults({ delayMs: 400 });
    await startConfirmedRun(page, "Start replacing", "Replace text");
    await waitForDone(page, 1);

    await stack.service.stop();
    stack.service = undefined;
    await page.getByText("Tidora's local service stopped. Waiting for it to start again.").waitFor({ timeout: 30_000 });
    await page.getByText(/^Tidora's local service is not answering; trying again at \d\d:\d\d\.$/).first().waitFor({ timeout: 30_000 });
    const log = await page.evaluate(() => document.body.innerText);
    assert.ok(!/^(Failed to fetch|Load failed)$/m.test(log), "the network layer's words never stand alone");

    await stack.sandbox.faults({ delayMs: 0 });
    stack.service = await startService({ sandboxBase: stack.sandbox.base, tempDir: stack.tempDir });
    const finished = await watchForText(page, "Cleanup finished.");
    await page.getByText("Tidora's local service stopped; it was restarted.").waitFor({ timeout: 30_000 });
    await screenshot(page, "clean-up-service-restarted");
    if (!(await api("/api/reddit/status")).json.connected) {
      const run = page.getByRole("region", { name: "Cleanup run" });
      await run.getByText("Paused until you sign in to Reddit again: the sign-in has lapsed. The run goes on by itself then.").waitFor({ timeout: 60_000 });
      await run.getByRole("button", { name: "Sign in to Reddit" }).waitFor();
      await signInThroughBrowser(page, stack, { waitForHistory: false });
      await section(page, "Clean Up");
    }
    await finished(90_000);
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "edit");
  });
});
