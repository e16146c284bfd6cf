// A trial, not part of scripts/test: the person's traces at full size. A sandbox account with
// TIDORA_TRIAL_VOTES votes, TIDORA_TRIAL_SAVED saved items and TIDORA_TRIAL_HIDDEN hidden posts (far
// past the listings' cap of 1,000) over TIDORA_TRIAL_ITEMS items of its own. The data export is
// imported first; the page must then offer every trace that still holds. Then, in the page: the
// votes are cleared (the archived ones left with their reason), a Replace + delete of everything the
// person wrote with "Keep what I saved", then every saved item is unsaved and every hidden post
// unhidden; after each run the service's read-back must verify every change. Prints the figures.
//
//   unshare -n bash -c 'ip link set lo up; node --test tests/e2e/trials/traces-run.test.mjs'
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { api, waitFor } from "../lib/http.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { actionCard, choose, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun } from "../lib/ui.mjs";

const items = Number(process.env.TIDORA_TRIAL_ITEMS ?? 1500);
const votes = Number(process.env.TIDORA_TRIAL_VOTES ?? 10000);
const saved = Number(process.env.TIDORA_TRIAL_SAVED ?? 2000);
const hidden = Number(process.env.TIDORA_TRIAL_HIDDEN ?? 500);
const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const count = (n) => n.toLocaleString("en-US");

describe(`${votes} votes, ${saved} saved items and ${hidden} hidden posts`, { skip }, () => {
  // A budget far above Reddit's, so the trial measures Tidora's own work, not Reddit's pacing.
  const flags = ["--items", String(items), "--votes", String(votes), "--saved", String(saved), "--hidden", String(hidden),
    "--budget", "100000", "--window", "60"];
  const stack = skip ? {} : useBrowserStack({ flags });

  async function things() {
    return new Map([...(await stack.sandbox.items()), ...(await stack.sandbox.foreignItems())]);
  }
  // Starts a live run from the page and waits for the ledger to finish it; answers its head and figures.
  async function liveRun(page, startLabel, confirmLabel) {
    const previous = (await api("/api/ledger/runs?limit=1")).json.runs?.[0]?.runId ?? 0;
    const started = Date.now();
    await startConfirmedRun(page, startLabel, confirmLabel);
    const head = await waitFor("the run to finish", async () => {
      const newest = (await api("/api/ledger/runs?limit=1")).json.runs?.[0];
      return newest && newest.runId > previous && newest.state === "finished" ? newest : undefined;
    }, { timeoutMs: 3 * 3600_000, intervalMs: 1000 });
    const seconds = (Date.now() - started) / 1000;
    const report = (await api(`/api/ledger/runs/${head.runId}/report?counts=1&limit=1`)).json;
    await api(`/api/verify/runs/${head.runId}`, { method: "POST", body: {} });
    const verified = await waitFor("the read-back", async () => {
      const v = (await api(`/api/verify/runs/${head.runId}`)).json;
      return v.state === "done" ? v : undefined;
    }, { timeoutMs: 30 * 60_000, intervalMs: 1000 });
    console.log(`# ${startLabel}: run ${head.runId}, ${count(head.total)} items in ${Math.round(seconds)} s ` +
      `(${(head.total / seconds).toFixed(1)} items/s); report ${JSON.stringify(report.counts)}; read-back ` +
      `${verified.verified} verified, ${verified.stillVisible} still there, ${verified.unchanged} unchanged of ${verified.total}`);
    return { head, report, verified };
  }

  test("the import finds every trace and each run undoes every one it can, verified", { timeout: 4 * 3600_000 }, async () => {
    const page = await openApp(stack.context);
    const loadStarted = Date.now();
    await signInThroughBrowser(page, stack);
    console.log(`# sign-in and first history load: ${Math.round((Date.now() - loadStarted) / 1000)} s`);
    const before = await things();
    const live = [...before.values()].filter((t) => !t.deleted);
    const held = { vote: live.filter((t) => t.vote !== 0), saved: live.filter((t) => t.saved), hidden: live.filter((t) => t.hidden) };
    const listed = (await api("/api/reddit/items?type=all&limit=100&pages=20", { timeoutMs: 600_000 })).json;
    const byListing = { vote: 0, saved: 0, hidden: 0 };
    for (const item of listed.items) if (item.type in byListing) byListing[item.type] += 1;
    console.log(`# the listings alone: ${JSON.stringify(byListing)} of ${JSON.stringify({ vote: held.vote.length, saved: held.saved.length, hidden: held.hidden.length })}`);

    await section(page, "Accounts");
    const zip = Buffer.from(await (await fetch(`${stack.sandbox.base}/__sandbox/export.zip?partRows=2000&bom=1`)).arrayBuffer());
    const importStarted = Date.now();
    await page.locator('input[type="file"]').setInputFiles({ name: "export_tidora_sample.zip", mimeType: "application/zip", buffer: zip });
    await page.getByText(/^Imported \d[\d,]* rows of your data export/).waitFor({ timeout: 60 * 60_000 });
    console.log(`# import of ${count(zip.length)} bytes read back in ${Math.round((Date.now() - importStarted) / 1000)} s`);

    await section(page, "Clean Up");
    for (const [kind, words] of [["vote", "Votes"], ["saved", "Saved items"], ["hidden", "Hidden posts"]]) {
      await page.getByLabel("What to include", { exact: true }).locator("option", { hasText: `${words} (${count(held[kind].length)})` })
        .waitFor({ state: "attached", timeout: 10 * 60_000 });
    }
    console.log("# the page offers 100 % of each kind after the import");

    // 1. Votes: every one that can change is cleared, the archived ones left with their reason.
    await choose(page, "What to include", `Votes (${count(held.vote.length)})`);
    await setToggle(page, "Save a copy first", true);
    await setToggle(page, "Preview before changing anything", false);
    await screenshot(page, "trial-traces-votes");
    const archived = held.vote.filter((t) => t.archived);
    const voteRun = await liveRun(page, "Start clearing votes", "Clear votes");
    let now = await things();
    assert.equal(held.vote.filter((t) => now.get(t.name).vote !== (t.archived ? t.vote : 0)).length, 0, "every vote cleared or, archived, left");
    assert.equal(voteRun.report.counts.voteCleared, held.vote.length - archived.length);
    assert.equal(voteRun.report.counts.skipped, archived.length);
    assert.equal(voteRun.verified.verified, held.vote.length - archived.length);

    // 2. What the person wrote, with "Keep what I saved": their saved posts and comments stay.
    const ownSaved = [...(await stack.sandbox.items()).values()].filter((t) => t.saved && !t.deleted);
    await choose(page, "What to include", "All content");
    await page.getByRole("switch", { name: "Keep what I saved" }).click();
    await actionCard(page, "Replace + delete").click();
    await setToggle(page, "Preview before changing anything", false);
    const writtenRun = await liveRun(page, "Start replacing + deleting", "Replace + delete");
    now = await things();
    const touched = ownSaved.filter((t) => now.get(t.name).deleted || (now.get(t.name).body ?? now.get(t.name).selftext) !== (t.body ?? t.selftext));
    console.log(`# Keep what I saved: ${ownSaved.length} own saved items, ${touched.length} touched; ${writtenRun.head.total} items cleaned`);
    assert.equal(touched.length, 0);
    assert.ok(writtenRun.head.total > 0);

    // 3. and 4. Every saved item unsaved, every hidden post unhidden.
    await page.getByRole("switch", { name: "Keep what I saved" }).click();
    for (const [kind, words, start, confirm, member] of [
      ["saved", "Saved items", "Start unsaving", "Unsave", "saved"],
      ["hidden", "Hidden posts", "Start unhiding", "Unhide", "hidden"],
    ]) {
      await choose(page, "What to include", `${words} (${count(held[kind].length)})`);
      await actionCard(page, confirm).click();
      await setToggle(page, "Preview before changing anything", false);
      const run = await liveRun(page, start, confirm);
      now = await things();
      assert.equal(held[kind].filter((t) => now.get(t.name)[member]).length, 0, `every ${kind} undone`);
      assert.equal(run.verified.verified, held[kind].length);
    }
  });
});
