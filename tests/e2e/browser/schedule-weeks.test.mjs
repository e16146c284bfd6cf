// A weekly schedule over simulated weeks, the page's clock moved forward by the test: the first run
// after a confirmed preview, a machine that was off over two due times (one catch-up run, which
// passes its limit and waits for the person), then the next week's run. Every run leaves its
// record, its report and its verification. The preset deletes what is older than a number of days,
// so each week brings new items into it, as a real history does.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { api, serviceItems, waitFor, webOrigin } from "../lib/http.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { actionCard, choose, runMessage, screenshot, section, setToggle, signInThroughBrowser, typeInto } from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const day = 86_400_000;
const weekdays = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const iso = (at) => new Date(at).toISOString();

/** A page whose clock starts at `time` and then runs on; notifications it shows are kept in `__notes`. */
async function pageAt(context, time) {
  const page = await context.newPage();
  await page.clock.install({ time });
  await page.addInitScript(() => {
    const Shown = window.Notification;
    window.__notes = [];
    window.Notification = class extends Shown {
      constructor(title, options) {
        super(title, options);
        window.__notes.push(`${title}: ${options?.body ?? ""}`);
      }
    };
  });
  await page.goto(webOrigin);
  await page.getByRole("navigation", { name: "Primary" }).waitFor();
  return page;
}

/** The schedule's entry as the service keeps it. */
async function entry() {
  return (await api("/api/schedules")).json.schedules[0];
}

/** Waits for the record of due time `dueAt` to reach `state`; returns it. */
async function recordOf(dueAt, state, timeoutMs = 120_000) {
  return waitFor(`the scheduled run due ${dueAt} to be ${state}`, async () => {
    const found = (await entry())?.runs.find((run) => run.dueAt === dueAt);
    return found?.state === state ? found : undefined;
  }, { timeoutMs, intervalMs: 500 });
}

/** Waits for the run's read-back to end; returns it. */
async function verificationOf(runId) {
  return waitFor(`run ${runId} to be read back`, async () => {
    const read = (await api(`/api/verify/runs/${runId}`)).json;
    return read?.state === "done" ? read : undefined;
  }, { timeoutMs: 120_000, intervalMs: 500 });
}

describe("a weekly schedule over simulated weeks", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({ flags: ["--items", "900", "--budget", "1000", "--window", "60"] });

  test("runs three times, once to catch up, each with its report and verification, and asks once past its limit", { timeout: 900_000 }, async () => {
    await stack.context.grantPermissions(["notifications"], { origin: webOrigin });
    const t0 = Date.now();
    const ageOf = (at, item) => Math.floor(at / day) - Math.floor(Date.parse(item.createdAt) / day);

    // The first page: sign in, compose the preset, preview it and confirm its schedule.
    let page = await pageAt(stack.context, t0);
    await signInThroughBrowser(page, stack);
    const items = await serviceItems();
    // Kept: items newer than `keepDays`; only the oldest few are older at the start, and each week
    // about six more pass the age.
    const keepDays = Math.max(...items.map((item) => ageOf(t0, item))) - 3;
    const olderAt = (at) => items.filter((item) => ageOf(at, item) > keepDays);
    const dueTime = "09:00";
    const weekday = new Date(t0 + day).getUTCDay();
    const d1 = Date.parse(`${iso(t0 + day).slice(0, 10)}T${dueTime}:00.000Z`);
    const [d2, d3, d4] = [d1 + 7 * day, d1 + 14 * day, d1 + 21 * day];
    const back = d3 + day; // the machine was off from after the first run until a day after d3
    const first = olderAt(d1);
    const catchUp = olderAt(back).filter((item) => !first.includes(item));
    const third = olderAt(d4).filter((item) => !first.includes(item) && !catchUp.includes(item));
    const limit = Math.max(first.length, third.length);
    assert.ok(first.length > 0 && third.length > 0 && catchUp.length > limit,
      `the sample's weeks give runs of ${first.length}, ${catchUp.length} and ${third.length} items`);

    await section(page, "Clean Up");
    await typeInto(page, "Keep items newer than (days)", String(keepDays));
    await actionCard(page, "Delete").click();
    await setToggle(page, "Save a copy first", true);
    await typeInto(page, "Preset name", "Weekly: older than a while");
    await page.getByRole("button", { name: "Save as preset" }).click();
    const panel = page.getByRole("region", { name: "Schedule" });
    await panel.getByText("A schedule runs only a plan you have seen").waitFor();
    await page.getByRole("button", { name: "Preview selected items" }).click();
    await runMessage(page, "Preview ready.");
    await choose(page, "Runs", "Weekly");
    await choose(page, "On", weekdays[weekday]);
    await typeInto(page, "At", dueTime);
    await typeInto(page, "Ask me first above", String(limit));
    await panel.getByRole("button", { name: "Confirm preview and turn schedule on" }).click();
    await panel.getByText(/^Preview confirmed on /).waitFor();
    await panel.getByText("Next run").waitFor();
    await screenshot(page, "schedule-confirmed");
    assert.equal((await entry()).schedule.confirmed.count, olderAt(t0).length, "the confirmed count is the preview on screen");

    // Week 1: the due time comes while Tidora is open.
    await page.clock.fastForward(d1 + 60_000 - (await page.evaluate(() => Date.now())));
    const run1 = await recordOf(iso(d1), "done");
    assert.equal(run1.matched, first.length);
    assert.equal(run1.changed, first.length);
    await page.close();

    // Weeks 2 and 3: the machine is off at d2 and d3; a day after d3 Tidora starts again.
    page = await pageAt(stack.context, back);
    const waiting = await recordOf(iso(d3), "waiting");
    assert.equal(waiting.missed, 2, "one run for the two missed due times");
    const reason = `This scheduled run would change ${catchUp.length} items, more than its limit of ${limit}. Look at the list, then resume to go on or stop it.`;
    assert.equal(waiting.reason, reason);
    await page.getByText(reason).first().waitFor();
    assert.ok((await page.evaluate(() => window.__notes)).some((note) => note.endsWith(reason)), "a notification asks");
    await screenshot(page, "schedule-waits-past-limit");
    await page.getByRole("button", { name: "Resume" }).first().click();
    const run2 = await recordOf(iso(d3), "done");
    assert.equal(run2.changed, catchUp.length);
    assert.ok(!(await entry()).runs.some((run) => run.dueAt === iso(d2)), "the missed due time d2 has no run of its own");

    // Week 4's due time, with Tidora open.
    await page.clock.fastForward(d4 + 60_000 - (await page.evaluate(() => Date.now())));
    const run3 = await recordOf(iso(d4), "done");
    assert.equal(run3.changed, third.length);

    // Each run: its report lists its items, its read-back verified them, and Reddit has them gone.
    const sandboxItems = await stack.sandbox.items();
    for (const [run, expected] of [[run1, first], [run2, catchUp], [run3, third]]) {
      assert.ok(run.runId !== undefined, "the run is in the ledger");
      const report = (await api(`/api/ledger/runs/${run.runId}/report?limit=100`)).json;
      assert.ok(Array.isArray(report.items), "the report answers its items");
      assert.deepEqual(report.items.map((row) => row.item.id).sort(), expected.map((item) => item.id).sort());
      const read = await verificationOf(run.runId);
      assert.equal(read.verified, expected.length);
      for (const item of expected) assert.ok(sandboxItems.get(item.id)?.deleted, `${item.id} is deleted on Reddit`);
    }
    const records = (await entry()).runs.filter((run) => run.state === "done");
    console.log(`# schedule weeks: runs ${records.map((run) => `${run.dueAt} ${run.changed}/${run.matched}${run.missed ? ` (caught up ${run.missed})` : ""}`).join("; ")}; limit ${limit}`);

    await section(page, "Home");
    const home = page.getByRole("region", { name: "Scheduled cleanups" });
    await home.getByText(`${third.length} of ${third.length} items changed.`).waitFor();
    await home.getByText("Next run").waitFor();
    await screenshot(page, "schedule-home");
    await page.close();
  });
});
