// A history longer than Reddit's listings show: the page says it may be incomplete, the person
// imports the data export on Accounts (a file input), Tidora reads every item back, the reloaded
// history holds every live item, and a cleanup over items only the export found changes them.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { expectedMatches } from "../lib/expectations.mjs";
import { serviceItems } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun, watchForText,
} from "../lib/ui.mjs";

/** A subreddit and keyword whose few matching comments include one that only the export found. */
function exportOnlySet(items) {
  for (const only of items.filter((item) => item.origin === "export" && item.type === "comment" && item.raw?.archived !== true)) {
    const subreddit = String(only.location).replace(/^r\//, "");
    for (const keyword of new Set(String(only.body).toLowerCase().match(/[a-z]{6,}/g) ?? [])) {
      const exact = expectedMatches(items, { type: "comment", subreddit, keyword });
      if (exact.length >= 1 && exact.length <= 6 && exact.every((item) => item.raw?.archived !== true)) return { subreddit, keyword, items: exact };
    }
  }
  return null;
}

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("the whole history from the data export", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({ flags: ["--items", "2500", "--budget", "1000", "--window", "60"] });

  test("import, load and clean up items only the export found", async () => {
    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    await page.getByText(/^Your history may be incomplete: Reddit lists at most 1,000 items/).waitFor();
    const live = [...(await stack.sandbox.items()).values()].filter((item) => !item.deleted).map((item) => item.name);
    const listed = await serviceItems();
    assert.ok(listed.length < live.length, "the listings alone miss items");

    await section(page, "Accounts");
    const zip = Buffer.from(await (await fetch(`${stack.sandbox.base}/__sandbox/export.zip?partRows=800`)).arrayBuffer());
    await page.locator('input[type="file"]').setInputFiles({ name: "export_tidora_sample.zip", mimeType: "application/zip", buffer: zip });
    await page.getByText(/^Reading your items back from Reddit|^Imported/).first().waitFor({ timeout: 30_000 });
    await screenshot(page, "accounts-import-progress");
    await page.getByText(/^Imported \d[\d,]* rows of your data export: [\d,]+ items are still on Reddit/).waitFor({ timeout: 120_000 });
    await screenshot(page, "accounts-import-done");

    const union = await serviceItems();
    assert.deepEqual(union.map((item) => item.id).sort(), [...live].sort(), "every live item once, nothing invented");
    await section(page, "Clean Up");
    await page.getByText(/^Your history may be incomplete/).waitFor({ state: "detached", timeout: 10_000 });

    const chosen = exportOnlySet(union);
    assert.ok(chosen, "a small set of comments that holds items only the export found");
    await composeCommentJob(page, chosen, "Replace + delete");
    await setToggle(page, "Preview before changing anything", false);
    const before = await beforeRun(stack.sandbox);
    const finished = await watchForText(page, "Cleanup finished.");
    await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
    await finished();
    await assertOnlyChanged(stack.sandbox, before, chosen.items.map((item) => item.id), "editDelete");
    await screenshot(page, "clean-up-after-export-run");
  });
});
