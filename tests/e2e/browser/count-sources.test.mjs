// Every place that counts a run says the same numbers: a Replace-only run over text, link and image
// posts (the link and image posts cannot be replaced), cut short by the service stopping mid-run and
// carried on by itself once it is back. The table below names each source and what it must read:
// the run status box and the work panel, the run's report, the ledger, the diagnostics, Home and
// Saved Copies.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { api, serviceItems } from "../lib/http.mjs";
import { readHomeRow, readRunResult } from "../lib/run-result.mjs";
import { startService } from "../lib/service.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  actionCard, choose, openApp, openMoreFilters, sampleUser, section, setToggle, signInThroughBrowser, typeInto,
  waitForDone, watchForText,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const flags = ["--items", "700", "--budget", "1000", "--window", "60"];
const gone = (item) => item.body === "[deleted]" || item.body === "[removed]";
const cannotReplace = (item) => item.type === "post" && item.raw?.is_self === false;

describe("a run's counts, wherever they are shown", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({ flags });

  test("agree after a run with a kill and items that cannot be replaced", async () => {
    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const loaded = await serviceItems();
    const bySubreddit = new Map();
    for (const item of loaded) bySubreddit.set(item.location, [...(bySubreddit.get(item.location) ?? []), item]);
    const [location, items] = [...bySubreddit.entries()]
      .map(([where, list]) => [where, list.filter((item) => item.type === "post")])
      .filter(([where, posts]) => posts.length >= 6 && posts.length <= 20 && posts.some(cannotReplace)
        && posts.filter((item) => !cannotReplace(item)).length >= 3 && !bySubreddit.get(where).some(gone)
        && ![...bySubreddit.keys()].some((other) => other !== where && other.includes(where)))
      .sort((a, b) => a[1].length - b[1].length)[0] ?? [];
    assert.ok(location, "a subreddit with text, link and image posts");
    const links = items.filter(cannotReplace).length;
    const texts = items.length - links;

    await section(page, "Clean Up");
    await choose(page, "What to include", "Posts");
    await openMoreFilters(page);
    await typeInto(page, "Subreddit", location);
    await actionCard(page, "Replace text").click();
    await setToggle(page, "Save a copy first", true);
    await setToggle(page, "Preview before changing anything", false);
    const homeBefore = await page.evaluate(readHomeRow(sampleUser));
    const copiesBefore = (await api("/api/archive?limit=1&total=1")).json.total;

    // The service stops after the first item and comes back; the run resumes where it was.
    await stack.sandbox.faults({ delayMs: 400 });
    await page.getByRole("button", { name: "Start replacing" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Replace text", exact: true }).click();
    await waitForDone(page, 1);
    await stack.service.stop();
    stack.service = undefined;
    await page.getByText("Tidora's local service stopped. Waiting for it to start again.").waitFor({ timeout: 30_000 });
    await stack.sandbox.faults({ delayMs: 0 });
    stack.service = await startService({ sandboxBase: stack.sandbox.base, tempDir: stack.tempDir });
    // The run goes on by itself once the service is back (after a sign-in, when its tokens went with it).
    const finished = await watchForText(page, "Cleanup finished.");
    if (!(await api("/api/reddit/status")).json.connected) {
      await page.getByRole("region", { name: "Cleanup run" }).getByRole("button", { name: "Sign in to Reddit" }).waitFor({ timeout: 60_000 });
      await signInThroughBrowser(page, stack, { waitForHistory: false });
      await section(page, "Clean Up");
    }
    await finished(90_000);
    await page.locator('[aria-label="Cleanup activity"] .run-result').waitFor({ timeout: 30_000 });

    const shown = await page.evaluate(readRunResult);
    const panel = await page.getByRole("region", { name: "Cleanup activity" }).textContent();
    const [run] = (await api("/api/ledger/runs?limit=1")).json.runs;
    const report = (await api(`/api/ledger/runs/${run.runId}/report?counts=1&limit=1`)).json.counts;
    await section(page, "Saved Copies");
    await page.getByText(/^Run diagnostics \(\d+\)$/).click();
    const diagnostic = JSON.parse(await page.getByRole("group", { name: "Cleanup finished: details" }).first().textContent());
    const homeAfter = await page.evaluate(readHomeRow(sampleUser));
    const copiesAfter = (await api("/api/archive?limit=1&total=1")).json.total;

    const parts = [`${texts} replaced`, `${links} cannot be replaced`].join(" · ");
    const table = [
      ["status box: counts per outcome", shown.box?.[0], parts],
      ["work panel: counts per outcome", shown.panel?.[0], parts],
      ["work panel: items finished", shown.panelSubtitle, `${items.length} of ${items.length} items finished.`],
      ["work panel: items changed", /(\d+) \/ (\d+) changed/.exec(panel)?.slice(1).join("/"), `${items.length}/${items.length}`],
      ["report: replaced", report.replaced, texts],
      ["report: cannot be replaced", report.cannotBeReplaced, links],
      ["report: every item once", Object.values(report).reduce((a, b) => a + b, 0), items.length],
      ["ledger: done of total", `${run.done}/${run.total}`, `${items.length}/${items.length}`],
      ["ledger: replaced", run.counts.replaced, texts],
      ["diagnostics: matched", diagnostic.summary.matched, items.length],
      ["diagnostics: edited", diagnostic.summary.edited, texts],
      ["diagnostics: archived", diagnostic.summary.archived, texts],
      ["Saved Copies: new copies", copiesAfter - copiesBefore, texts],
      ["Home: archived", homeAfter.archived - homeBefore.archived, texts],
      ["Home: deleted", homeAfter.deleted - homeBefore.deleted, 0],
    ];
    const wrong = table.filter(([, got, want]) => got !== want).map(([what, got, want]) => `${what}: ${got} (want ${want})`);
    assert.deepEqual(wrong, [], "every source agrees");
  });
});
