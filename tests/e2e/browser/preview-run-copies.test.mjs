// A preview, the live replace-then-delete run promoted from it, then Saved Copies and the activity log.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { breakdownLine, chooseSmallCommentSet } from "../lib/expectations.mjs";
import { api, serviceItems } from "../lib/http.mjs";
import { assertKeptResult, readHomeRow, readRunResult } from "../lib/run-result.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, expectBreakdown, openApp, runMessage, sampleUser, watchForText, screenshot, section, signInThroughBrowser,
  startConfirmedRun,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("preview, live run and saved copies", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();
  let page;
  let chosen;

  test("a preview checks the chosen comments and changes nothing on Reddit", async () => {
    page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const loaded = await serviceItems();
    chosen = chooseSmallCommentSet(loaded, { min: 3, max: 6 });
    assert.ok(chosen, "the sample history has a small set of comments to clean up");
    await composeCommentJob(page, chosen, "Replace + delete");
    await expectBreakdown(page, breakdownLine(chosen.items));
    const before = await beforeRun(stack.sandbox);
    await page.getByRole("button", { name: "Preview selected items" }).click();
    await runMessage(page, "Preview ready.");
    await page.getByText(`Preview checked ${chosen.items.length} items (${breakdownLine(chosen.items).replace(" match the current filters.", "")}). The next click starts the live run.`).waitFor();
    assert.deepEqual([...(await stack.sandbox.items()).entries()], [...before.items.entries()], "a preview changes nothing");
    await screenshot(page, "clean-up-preview-ready");
  });

  test("the live run asks first: Escape and Cancel change nothing, the button is in view", async () => {
    const before = await beforeRun(stack.sandbox);
    const start = page.getByRole("button", { name: "Start replacing + deleting" });
    const box = await start.boundingBox();
    const viewport = page.viewportSize();
    assert.ok(box && box.y >= 0 && box.y + box.height <= viewport.height, "after a preview the live button is in view");
    const n = chosen.items.length;
    const question = `Replace and then delete ${n} ${n === 1 ? "comment" : "comments"} of u/${sampleUser}?`;
    await start.click();
    const dialog = page.getByRole("alertdialog", { name: question });
    await dialog.getByText("Copies are saved first. Reddit cannot undo a delete.").waitFor();
    await screenshot(page, "clean-up-confirm");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await start.click();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual([...(await stack.sandbox.items()).entries()], [...before.items.entries()], "a cancelled run changes nothing");
  });

  test("the next click runs the same plan live: exactly those comments are replaced, then deleted", async () => {
    const homeBefore = await page.evaluate(readHomeRow(sampleUser));
    const before = await beforeRun(stack.sandbox);
    const finished = await watchForText(page, "Cleanup finished.");
    await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
    await finished();
    await page.getByText("No items match the current filters.").waitFor();
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
    await screenshot(page, "clean-up-finished");

    // The result stays: still there a while later and after a visit to Home, whose row is current.
    await page.waitForTimeout(1500);
    const homeAfter = await page.evaluate(readHomeRow(sampleUser));
    const n = chosen.items.length;
    assertKeptResult(await page.evaluate(readRunResult), homeBefore, homeAfter,
      { parts: [`${n} deleted`], archived: n, deleted: n, total: n });
    await page.getByRole("region", { name: "Cleanup run" }).getByRole("button", { name: "Run report" }).click();
    await page.getByRole("heading", { name: /^Run report: run \d+$/ }).waitFor();
    await page.getByRole("group", { name: "Show items by outcome" }).getByRole("button", { name: `Replaced and deleted ${n}` }).waitFor();
  });

  test("Saved Copies lists the copies the run saved and searches them", async () => {
    await section(page, "Saved Copies");
    const n = chosen.items.length;
    const copies = `${n} ${n === 1 ? "copy" : "copies"}`;
    const saved = `${n} ${n === 1 ? "saved copy" : "saved copies"}`;
    await page.getByText(`${copies} shown from ${saved}.`).waitFor();
    const search = page.getByRole("searchbox", { name: "Search saved copies" }).or(page.getByLabel("Search saved copies"));
    await search.first().fill("REPLACE + DELETE");
    await page.getByText(`${copies} shown from ${saved}.`).waitFor();
    await search.first().fill(chosen.subreddit);
    await page.getByText(`${copies} shown from ${saved}.`).waitFor();
    await search.first().fill("no-such-text-in-any-copy");
    await page.getByText(`0 copies shown from ${saved}.`).waitFor();
    await page.getByText("No saved copies match the current search.").waitFor();
    await search.first().fill("");
    const archive = (await api("/api/archive?limit=200")).json.records;
    assert.deepEqual(archive.map((record) => record.item.id).sort(), chosen.items.map((item) => item.id).sort(),
      "the service kept one saved copy per changed comment");
    await screenshot(page, "saved-copies");
  });

  test("the activity log shows what Tidora did", async () => {
    const log = page.getByRole("list", { name: "Activity log entries" });
    await log.getByText(/^Loaded \d+ Reddit items into the preview/).first().waitFor();
    await log.getByText("Reddit connected as u/tidora_sample. Loading posts now.").first().waitFor();
    const logs = (await api("/api/job-logs?limit=100")).json.logs;
    assert.ok(logs.length > 0, "the service kept the run's job log");
    await log.getByText(logs[0].message, { exact: true }).first().waitFor();
    await screenshot(page, "saved-copies-activity");
  });

  test("a fresh page reads the saved copies back from the service", async () => {
    const fresh = await openApp(stack.context);
    await section(fresh, "Saved Copies");
    await fresh.getByText(new RegExp(`shown from ${chosen.items.length} saved cop`)).waitFor();
    await fresh.close();
  });
});
