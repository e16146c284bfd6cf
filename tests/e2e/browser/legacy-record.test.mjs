// A run paused before the run ledger existed, stored by the page in either earlier form of local
// storage (the whole record under one key, or its head, items and parts), is offered once the page
// starts, moved into the service's ledger (its finished part recorded as a run), gone from local
// storage, and resumed from the ledger over exactly its remaining items.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { expectedMatches } from "../lib/expectations.mjs";
import { api, serviceItems, webOrigin } from "../lib/http.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { ledgerRun, localStorageUse, openApp, runOrder, signInThroughBrowser, waitForPaused, watchForText } from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const KEY = "tidora.pausedCleanupRun";

/** A paused replace + delete over `items` with the first one finished, as the page kept it. */
function pausedRecord(items, accountId) {
  const job = {
    id: "job-local-007", action: "editDelete", dryRun: false, archiveFirst: true, replacementText: "Removed by Tidora.",
    filters: { service: "reddit", accountId, contentType: "comment", from: "", to: "", keyword: "", locationIncludes: "" },
  };
  const [done, ...rest] = items;
  return {
    id: `paused-${job.id}`, job, completedItems: [done], remainingItems: rest,
    archiveRecords: [{ id: `archive-${job.id}-${done.id}`, item: done, archivedAt: "2026-06-19T10:00:30.000Z", jobId: job.id, action: "editDelete" }],
    logs: [{ id: "run-log-1-0", time: "10:00", level: "info", message: `Cleanup started for ${items.length} matching items.` }],
    mutatedItems: [{ ...done, deleted: true }],
    summary: { jobId: job.id, matched: 1, archived: 1, edited: 1, deleted: 1, skipped: 0, dryRun: false },
    total: items.length, activeMs: 1200, startedAt: "2026-06-19T10:00:00.000Z", pausedAt: "2026-06-19T10:01:00.000Z",
  };
}

/** The local-storage values of the record in each earlier form. */
const layouts = {
  "stored whole": (record) => ({ [KEY]: JSON.stringify(record) }),
  "stored in pieces": (record) => {
    const { completedItems, remainingItems, archiveRecords, logs, mutatedItems, ...rest } = record;
    const counts = { archiveRecords: archiveRecords.length, logs: logs.length, mutatedItems: mutatedItems.length };
    return {
      [KEY]: JSON.stringify({ ...rest, layout: 2, generation: "g7", items: record.total, completed: completedItems.length, counts, parts: 1 }),
      [`${KEY}.g7.items`]: JSON.stringify([...completedItems, ...remainingItems]),
      [`${KEY}.g7.part.0`]: JSON.stringify({ from: { archiveRecords: 0, logs: 0, mutatedItems: 0 }, archiveRecords, logs, mutatedItems }),
    };
  },
};

describe("a paused run of the earlier local-storage forms", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();
  const used = new Set();

  for (const [layout, values] of Object.entries(layouts)) {
    test(`${layout} is offered, moved into the ledger and resumed`, async () => {
      const page = await openApp(stack.context);
      if (!(await api("/api/reddit/status")).json?.connected) await signInThroughBrowser(page, stack);
      const loaded = await serviceItems();
      const comments = expectedMatches(loaded, { type: "comment" }).filter((item) => item.raw?.archived !== true && !used.has(item.id));
      const items = runOrder(comments).slice(0, 4);
      for (const item of items) used.add(item.id);
      const record = pausedRecord(items, items[0].accountId);
      const before = await beforeRun(stack.sandbox);

      await page.evaluate((entries) => { for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value); }, values(record));
      await page.goto(webOrigin);
      assert.equal(await waitForPaused(page), 3, "the page offers the stored run's three remaining items");
      const run = await ledgerRun();
      assert.equal(run.state, "paused");
      assert.equal(run.remaining, 3);
      assert.deepEqual(run.openItems.map((item) => item.id), items.slice(1).map((item) => item.id));
      const stored = await localStorageUse(page);
      assert.ok(!stored.oldRecord, "the earlier record has left local storage");
      // The finished part was recorded: its saved copy is kept.
      const copies = (await api("/api/archive?limit=1000")).json.records.map((copy) => copy.item.id);
      assert.ok(copies.includes(items[0].id), "the finished item's saved copy moved into the service");

      const finished = await watchForText(page, "Cleanup finished.");
      const resume = page.getByRole("button", { name: "Resume", exact: true });
      await resume.and(page.locator(":enabled")).waitFor({ timeout: 30_000 });
      await resume.click();
      await finished();
      // Only the remaining items changed; the one the record counts as finished is not sent again.
      await assertOnlyChanged(stack.sandbox, before, items.slice(1).map((item) => item.id), "editDelete");
      assert.equal(await ledgerRun(), null);
      await page.close();
    });
  }
});
