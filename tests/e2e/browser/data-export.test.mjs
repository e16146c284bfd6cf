// A history longer than Reddit's listings show: the page says it may be incomplete, the person
// imports the data export on Accounts (a file input), Tidora reads every item back, the reloaded
// history holds every live item, and a cleanup over items only the export found changes them.
// Reddit answers one of the deletes and keeps the item, and brings another back later: the read-back
// after the run says so, "Check again" on Saved Copies finds both, and its run deletes the one that
// came back.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { changedNames, expectedMatches } from "../lib/expectations.mjs";
import { api, serviceItems, waitFor } from "../lib/http.mjs";
import { beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  composeCommentJob,
  openApp,
  screenshot,
  section,
  setToggle,
  signInThroughBrowser,
  startConfirmedRun,
  watchForText,
} from "../lib/ui.mjs";

/** The sandbox's choice of the items a delete fault hits (FNV-1a of the fullname, salted): 0 to 99. */
function faultDraw(fullname, salt) {
  let h = 1469598103934665603n + BigInt(salt);
  for (const byte of Buffer.from(fullname))
    h = ((h ^ BigInt(byte)) * 1099511628211n) & 0xffffffffffffffffn;
  return Number(h % 100n);
}

/** A subreddit and keyword whose few matching comments include one that only the export found. */
function exportOnlySet(items) {
  for (const only of items.filter(
    (item) =>
      item.origin === "export" &&
      item.type === "comment" &&
      item.raw?.archived !== true,
  )) {
    const subreddit = String(only.location).replace(/^r\//, "");
    for (const keyword of new Set(
      String(only.body)
        .toLowerCase()
        .match(/[a-z]{6,}/g) ?? [],
    )) {
      const exact = expectedMatches(items, {
        type: "comment",
        subreddit,
        keyword,
      });
      if (
        exact.length >= 3 &&
        exact.length <= 6 &&
        exact.every((item) => item.raw?.archived !== true)
      )
        return { subreddit, keyword, items: exact };
    }
  }
  return null;
}

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("the whole history from the data export", { skip }, () => {
  const stack = skip
    ? {}
    : useBrowserStack({
        flags: ["--items", "2500", "--budget", "1000", "--window", "60"],
      });

  test("import, load and clean up items only the export found", async () => {
    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    await page
      .getByText(
        /^Your history may be incomplete: Reddit lists at most 1,000 items/,
      )
      .waitFor();
    const live = [...(await stack.sandbox.items()).values()]
      .filter((item) => !item.deleted)
      .map((item) => item.name);
    const listed = await serviceItems();
    assert.ok(listed.length < live.length, "the listings alone miss items");

    await section(page, "Accounts");
    const zip = Buffer.from(
      await (
        await fetch(`${stack.sandbox.base}/__sandbox/export.zip?partRows=800`)
      ).arrayBuffer(),
    );
    await page
      .locator('input[type="file"]')
      .setInputFiles({
        name: "export_tidora_sample.zip",
        mimeType: "application/zip",
        buffer: zip,
      });
    await page
      .getByText(/^Reading your items back from Reddit|^Imported/)
      .first()
      .waitFor({ timeout: 30_000 });
    await screenshot(page, "accounts-import-progress");
    await page
      .getByText(
        /^Imported \d[\d,]* rows of your data export: [\d,]+ items are still on Reddit/,
      )
      .waitFor({ timeout: 120_000 });
    await screenshot(page, "accounts-import-done");

    const union = await serviceItems();
    assert.deepEqual(
      union.map((item) => item.id).sort(),
      [...live].sort(),
      "every live item once, nothing invented",
    );
    await section(page, "Clean Up");
    await page
      .getByText(/^Your history may be incomplete/)
      .waitFor({ state: "detached", timeout: 10_000 });

    const chosen = exportOnlySet(union);
    assert.ok(
      chosen,
      "a small set of comments that holds items only the export found",
    );
    await composeCommentJob(page, chosen, "Replace + delete");
    await setToggle(page, "Preview before changing anything", false);
    // The first of the chosen comments is answered but kept; the second comes back a while later.
    const [lying, returning] = chosen.items;
    await stack.sandbox.faults({
      lyingDeletePercent: faultDraw(lying.id, 1) + 1,
      reappearPercent: faultDraw(returning.id, 2) + 1,
      reappearAfterSeconds: 8,
    });
    const hit = (percent, salt) =>
      chosen.items
        .filter((item) => faultDraw(item.id, salt) < percent)
        .map((item) => item.id);
    const lied = hit(faultDraw(lying.id, 1) + 1, 1);
    const before = await beforeRun(stack.sandbox);
    const finished = await watchForText(page, "Cleanup finished.");
    await startConfirmedRun(
      page,
      "Start replacing + deleting",
      "Replace + delete",
    );
    await finished();
    const visible = [...(await stack.sandbox.items()).values()]
      .filter((item) => !item.deleted)
      .map((item) => item.name);
    assert.deepEqual(
      chosen.items.map((item) => item.id).filter((id) => visible.includes(id)),
      lied,
      "only the lying deletes stayed",
    );

    // The read-back after the run, in the run status box.
    const n = chosen.items.length;
    const verified = `${n - lied.length} verified, ${lied.length} still visible: run again on these`;
    await page
      .locator(".run-status-box .verification")
      .filter({ hasText: verified })
      .waitFor({ timeout: 30_000 });
    await screenshot(page, "clean-up-verified");

    // Later, on Saved Copies: the run's report says the same, and checking again finds the lying
    // delete and the item that came back.
    await section(page, "Saved Copies");
    await page
      .locator(".run-report-panel .verification")
      .filter({ hasText: verified })
      .waitFor({ timeout: 10_000 });
    await new Promise((resolve) => setTimeout(resolve, 9_000));
    const back = [...(await stack.sandbox.items()).values()]
      .filter(
        (item) =>
          !item.deleted &&
          chosen.items.some((chosenItem) => chosenItem.id === item.name),
      )
      .map((item) => item.name)
      .sort();
    assert.ok(back.length > lied.length, "an item came back");
    await page.getByRole("button", { name: "Check again" }).click();
    const cameBack = page.getByRole("list", { name: "Items that came back" });
    await cameBack.waitFor({ timeout: 30_000 });
    const found = (await cameBack.locator("li").allInnerTexts())
      .map((text) => text.match(/t1_\w+/)?.[0])
      .sort();
    assert.deepEqual(found, back, "exactly the items Reddit shows again");
    await screenshot(page, "saved-copies-check-again");

    // One click runs the cleanup again over them: the item that came back is deleted again.
    await stack.sandbox.faults({ reappearPercent: 0 });
    const [last] = (await api("/api/ledger/runs?limit=1")).json.runs;
    await page
      .locator(".check-again-panel")
      .getByRole("button", { name: "Run again on these", exact: true })
      .click();
    const rerun = await waitFor(
      "the run over the items that came back",
      async () => {
        const [newest] = (await api("/api/ledger/runs?limit=1")).json.runs;
        return (
          newest.runId > last.runId && newest.state === "finished" && newest
        );
      },
      { timeoutMs: 60_000 },
    );
    await page
      .getByRole("button", { name: `Open the report of run ${rerun.runId}` })
      .waitFor({ timeout: 10_000 });
    // Its own read-back: the item that came back is gone now; the lying delete is still visible.
    await page
      .locator(".run-report-panel .verification")
      .filter({
        hasText: `${back.length - lied.length} verified, ${lied.length} still visible: run again on these`,
      })
      .waitFor({ timeout: 30_000 });
    await screenshot(page, "saved-copies-run-again-verified");
    const after = await stack.sandbox.items();
    const ids = chosen.items.map((item) => item.id);
    assert.deepEqual(
      changedNames(before.items, after),
      [...ids].sort(),
      "exactly the chosen items changed",
    );
    for (const id of ids) {
      assert.equal(
        after.get(id).body,
        "Removed by Tidora.",
        `${id} carries the removal note`,
      );
      assert.equal(
        after.get(id).deleted,
        !lied.includes(id),
        `${id} is deleted unless its delete lies`,
      );
    }
  });
});
