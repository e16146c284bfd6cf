// Items kept by hand in a preview never reach the live run; the copies the run saved are then
// exported in all three forms and read back.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, test } from "node:test";
import { changedNames, chooseSmallCommentSet } from "../lib/expectations.mjs";
import { serviceItems } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, runMessage, screenshot, section, signInThroughBrowser, startConfirmedRun, watchForText,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("keeping items by hand, then exporting the saved copies", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();
  let page;
  let kept;
  let changed;
  let exportedJson;

  test("two items unticked in a preview stay untouched by the live run; the others are replaced", async () => {
    page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 4, max: 8 });
    assert.ok(chosen, "the sample history has a small set of comments to clean up");
    await composeCommentJob(page, chosen, "Replace text");
    await page.getByRole("button", { name: "Preview selected items" }).click();
    await runMessage(page, "Preview ready.");

    const list = page.locator("section.matching-items");
    const ticks = list.getByRole("button", { name: "Will be cleaned", exact: true });
    assert.equal(await ticks.count(), chosen.items.length);
    // The rows are newest first; keep the second and the last.
    const order = [...chosen.items].sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
    kept = [order[1], order[order.length - 1]].map((item) => item.id);
    changed = order.map((item) => item.id).filter((id) => !kept.includes(id));
    // One from the preview's own rows (the item checked last stands first), one from the list.
    const previewRows = page.getByRole("region", { name: "Cleanup run" }).getByRole("listitem");
    assert.equal(await previewRows.count(), chosen.items.length);
    await previewRows.first().getByRole("button", { name: "Will be cleaned", exact: true }).click();
    await page.getByText("Items were kept since this preview. Preview again before the live run.").waitFor();
    await previewRows.first().getByRole("button", { name: "Kept", exact: true, pressed: true }).waitFor();
    await ticks.nth(1).click();
    await page.getByText("kept: 2 by hand").waitFor();
    await page.getByRole("heading", { name: "Kept (2)" }).waitFor();
    assert.deepEqual(await list.getByRole("button", { name: "Kept", exact: true, pressed: true }).count(), 2);
    // The preview no longer describes the plan: preview again, then run it live.
    await page.getByRole("button", { name: "Preview selected items" }).click();
    await page.getByText(`Preview checked ${changed.length} items`, { exact: false }).waitFor();
    await screenshot(page, "clean-up-kept-by-hand");

    const before = await beforeRun(stack.sandbox);
    const finished = await watchForText(page, "Cleanup finished.");
    await startConfirmedRun(page, "Start replacing", "Replace text");
    await finished();
    await assertOnlyChanged(stack.sandbox, before, changed, "edit");
  });

  test("the saved copies export as JSON, CSV and an HTML page, and read back", async () => {
    await section(page, "Saved Copies");
    await page.getByText(`${changed.length} copies shown from ${changed.length} saved copies.`).waitFor();
    const exported = {};
    for (const [format, label] of [["json", "Data (JSON)"], ["csv", "Spreadsheet (CSV)"], ["html", "Web page (HTML)"]]) {
      await page.getByRole("combobox", { name: "Export format" }).selectOption({ label });
      const download = page.waitForEvent("download");
      await page.getByRole("button", { name: "Export" }).click();
      const file = await download;
      assert.equal(file.suggestedFilename(), `tidora-saved-copies.${format}`);
      exported[format] = await readFile(await file.path(), "utf8");
    }
    exportedJson = exported.json;
    const copies = JSON.parse(exported.json).copies;
    assert.deepEqual(copies.map((copy) => copy.item.id).sort(), [...changed].sort());
    assert.ok(copies.every((copy) => copy.item.body !== "Removed by Tidora."), "the copies hold the original text");

    const rows = exported.csv.replace(/^\uFEFF/, "").trim().split(/\r\n(?=\d{4}-)/);
    assert.match(rows[0], /^saved_at,service,type,subreddit,created_at,title,text,score,action,item_id,link/);
    assert.equal(rows.length, changed.length + 1);
    for (const id of changed) assert.ok(exported.csv.includes(`,${id},`), `the CSV has a row for ${id}`);

    assert.match(exported.html, /^<!DOCTYPE html>/);
    assert.equal((exported.html.match(/<article>/g) ?? []).length, changed.length);
    assert.ok(!/<script/i.test(exported.html), "the page carries no script");
    for (const copy of copies) {
      const escaped = copy.item.body.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
      assert.ok(exported.html.includes(escaped), `the page shows the text of ${copy.item.id}`);
    }
    await screenshot(page, "saved-copies-export");
  });

  test("\"Put the original text back\" edits one replaced item back from its copy, and nothing else", async () => {
    const copies = JSON.parse(exportedJson).copies;
    const buttons = page.getByRole("button", { name: "Put the original text back", exact: true });
    assert.equal(await buttons.count(), copies.length, "every replaced item offers its text back");
    await page.getByRole("button", { name: `Put the original text back for the ${copies.length} shown` }).waitFor();
    const before = await beforeRun(stack.sandbox);
    const finished = await watchForText(page, "Cleanup finished.");
    await buttons.first().click();
    await finished();
    const after = await stack.sandbox.items();
    const changedNow = changedNames(before.items, after);
    assert.equal(changedNow.length, 1, "only the restored item changed");
    const copy = copies.find((entry) => entry.item.id === changedNow[0]);
    assert.ok(copy, "the changed item is one of the saved copies");
    const restored = after.get(copy.item.id);
    assert.equal(restored.body ?? restored.selftext, copy.item.body, "the text is back exactly");
    assert.equal(restored.deleted, false);
    const requests = (await stack.sandbox.requests()).slice(before.requestCount);
    assert.equal(requests.filter((request) => request.method === "POST" && request.path.startsWith("/api/editusertext")).length, 1);
    await screenshot(page, "clean-up-restored");
  });
});
