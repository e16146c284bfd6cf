// The start with no window: a person confirms a preset's schedule and quits; at the due time
// `tidora --background` (what the autostart entry and the timer start) runs the schedule with no
// window shown, notifies, and ends by itself. Then, with Reddit's state put back as it was before
// that run, the person runs the same preset by hand: both runs leave the same report.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startKeyringSession, sandboxItems } from "../lib/desktop-session.mjs";
import { ensureDisplay, screenshotScreen } from "../lib/display.mjs";
import { api, portInUse, requireFreePorts, serviceItems, waitFor } from "../lib/http.mjs";
import { withHelpers } from "../lib/page-script.mjs";
import { missingPieces } from "../lib/paths.mjs";
import { stopLeftoverService } from "../lib/processes.mjs";
import { layOutTestInstall, startTestShell, testShellPath } from "../lib/test-shell.mjs";

const tools = ["/usr/bin/dbus-daemon", "/usr/bin/gnome-keyring-daemon"].filter((tool) => !existsSync(tool));
const missing = [...missingPieces("shell", "service", "serviceEntry"), ...(existsSync(testShellPath) ? [] : ["build/shell/tidora_test_shell"]), ...tools];
const skip = missing.length ? `not available: ${missing.join(", ")}` : false;
const day = 86_400_000;
const presetName = "Older than a while";

describe("the start with no window", { skip }, () => {
  let temp;
  let session;
  let shell;
  let stopDisplay = async () => {};
  const workDir = () => join(temp, "data/io.tidora.desktop");

  function start(args = []) {
    shell = startTestShell(join(temp, "install/bin/tidora"), {
      cwd: temp,
      args,
      env: {
        ...session.env, XDG_DATA_HOME: join(temp, "data"), XDG_CONFIG_HOME: join(temp, "config"), TZ: "UTC",
        TIDORA_REDDIT_SANDBOX: "1", TIDORA_OPEN_BROWSER: "none", TIDORA_SECRET_STORE: "system",
        TIDORA_SYSTEMCTL: "none", GDK_BACKEND: "x11",
      },
    });
    return shell;
  }

  async function serviceUp() {
    await waitFor("the service to answer", async () => (await api("/api/reddit/status", { timeoutMs: 1000 })).status === 200,
      { timeoutMs: 30_000 });
  }

  async function ended(what) {
    const { code } = await Promise.race([shell.exited, new Promise((resolve) => setTimeout(() => resolve({ code: "still running" }), 180_000))]);
    assert.equal(code, 0, what);
    await waitFor("port 8787 to be free", async () => !(await portInUse(8787)), { timeoutMs: 10_000 });
  }

  /** The report's rows in a form two runs over the same items share: item, outcome, words, reason. */
  async function reportOf(runId) {
    const rows = (await api(`/api/ledger/runs/${runId}/report?limit=100`)).json.items;
    return rows.map((row) => ({ item: row.itemId, outcome: row.outcome, label: row.label, reason: row.reason }))
      .sort((a, b) => a.item.localeCompare(b.item));
  }

  async function verified(runId) {
    return waitFor(`run ${runId} to be read back`, async () => {
      const read = (await api(`/api/verify/runs/${runId}`)).json;
      return read?.state === "done" ? read : undefined;
    }, { timeoutMs: 120_000, intervalMs: 500 });
  }

  before(async () => {
    await requireFreePorts(8787);
    stopDisplay = await ensureDisplay();
    temp = mkdtempSync(join(tmpdir(), "tidora-background-"));
    layOutTestInstall(join(temp, "install"));
    session = await startKeyringSession(temp);
  });
  after(async () => {
    if (shell) {
      shell.kill();
      await Promise.race([shell.exited, new Promise((resolve) => setTimeout(resolve, 3000))]);
    }
    if (temp) stopLeftoverService(8787, temp);
    await session?.stop();
    await stopDisplay();
    if (temp) rmSync(temp, { recursive: true, force: true });
  });

  test("runs a due schedule with no window and leaves the same report as a run the person starts", { timeout: 900_000 }, async () => {
    // The person: signs in, saves the preset, previews it, confirms its daily schedule, turns the
    // start with no window on, and quits before the due time.
    start();
    await shell.waitForLine(/^loaded main tidora:\/\/localhost\//);
    await serviceUp();
    const since = shell.lines().length;
    await shell.evaluate("main", withHelpers(`
      click("Accounts");
      await until("the signed-out panel", () => button("Sign in to Reddit"));
      click("Sign in to Reddit"); return true;`));
    const loaded = await shell.waitForLine(/^loaded (?!main )(\S+) http:\/\/127\.0\.0\.1:\d+\/api\/v1\/authorize/, 30_000, since);
    const label = loaded.split(" ")[1];
    await shell.evaluate(label, withHelpers(`
      await until("the consent page", () => hasText("Tidora sandbox: sample data, not your Reddit account"));
      click("Allow"); return true;`));
    await shell.waitForLine(/^event tidora:\/\/auth-complete /, 30_000, since);
    await shell.evaluate("main", withHelpers(`await until("the history", () => hasText("match the current filters."), 150000); return true;`), 160_000);

    const now = Date.now();
    const items = await serviceItems();
    const ageOf = (item) => Math.floor(now / day) - Math.floor(Date.parse(item.createdAt) / day);
    const keepDays = Math.max(...items.map(ageOf)) - 4;
    const older = new Set(items.filter((item) => ageOf(item) > keepDays).map((item) => item.id));
    assert.ok(older.size > 0 && older.size < 20, `the oldest few items: ${older.size}`);
    // Due at the start of a minute at least 75 s away, every day.
    const due = Math.ceil((now + 75_000) / 60_000) * 60_000;
    const at = new Date(due).toISOString().slice(11, 16);
    const confirmed = await shell.evaluate("main", withHelpers(`
      click("Clean Up");
      await until("the editor", () => control("Keep items newer than (days)"));
      fill("Keep items newer than (days)", ${JSON.stringify(String(keepDays))});
      [...document.querySelectorAll("[aria-label='What should Tidora do?'] button")].find((el) => norm(el.textContent).startsWith("Delete")).click();
      const copies = button("Save a copy first");
      if (copies.getAttribute("aria-checked") !== "true") copies.click();
      const preview = button("Preview before changing anything");
      if (preview.getAttribute("aria-checked") !== "true") preview.click();
      fill("Preset name", ${JSON.stringify(presetName)});
      click("Save as preset");
      await until("the schedule panel", () => hasText("A schedule runs only a plan you have seen"));
      click("Preview selected items");
      await until("the preview", () => button("Confirm preview and turn schedule on"), 60000);
      choose("Runs", "Every few days");
      await until("the days field", () => control("Every how many days"));
      fill("Every how many days", "1");
      fill("At", ${JSON.stringify(at)});
      click("Confirm preview and turn schedule on");
      await until("the confirmation", () => hasText("Preview confirmed on"));
      click("Home");
      const box = await until("the start with no window", () => [...document.querySelectorAll("input[type=checkbox]")]
        .find((el) => norm(el.closest("label")?.textContent).startsWith("Also run them while Tidora is closed")));
      box.click();
      await until("the start to be on", () => box.checked);
      return hasText("Every day at ${at}");`), 90_000);
    assert.equal(confirmed, true);
    await screenshotScreen("desktop-schedule-home");
    const entry = (await api("/api/schedules")).json;
    assert.equal(entry.background.enabled, true);
    assert.deepEqual(entry.background.dueTimes, [new Date(due).toISOString()], "the timer starts Tidora at the due time");
    const autostart = readFileSync(join(temp, "config/autostart/io.tidora.desktop-background.desktop"), "utf8");
    // The desktop program beside the service's executable (here the staged one the test layout links to).
    const exec = /^Exec="([^"]+\/tidora)" --background$/m.exec(autostart);
    assert.ok(exec && existsSync(exec[1]), `the autostart entry starts the desktop program with no window:\n${autostart}`);
    await shell.close("main");
    await ended("Tidora ended when the person closed it");
    // Reddit's state before the scheduled run, to give the person's own run the same items later.
    const state = join(workDir(), "sandbox-state.json");
    copyFileSync(state, join(temp, "sandbox-state.before.json"));

    // The due time passes with Tidora closed; then the timer starts it with no window.
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, due + 2000 - Date.now())));
    start(["--background"]);
    await serviceUp();
    const notified = await shell.waitForLine(/^notified .*Tidora finished the cleanup/, 180_000);
    await ended("the start with no window ended by itself once the run was done");
    assert.ok(!shell.lines().some((line) => line.startsWith("shown ")), "no window was shown");
    assert.match(notified, /"body":"\d+ deleted\."/);

    // The person starts Tidora again with Reddit as it was before, still signed in, and runs the
    // same preset by hand.
    copyFileSync(join(temp, "sandbox-state.before.json"), state);
    start();
    await shell.waitForLine(/^loaded main tidora:\/\/localhost\//);
    await serviceUp();
    assert.equal((await api("/api/reddit/status")).json.connected, true, "the sign-in outlived the restarts");
    const schedule = (await api("/api/schedules")).json.schedules[0];
    const scheduled = schedule.runs.find((run) => run.dueAt === new Date(due).toISOString());
    assert.equal(scheduled?.state, "done", "the scheduled run's record");
    const scheduledVerification = await verified(scheduled.runId);

    await shell.evaluate("main", withHelpers(`
      await until("the history", () => hasText("match the current filters."), 150000);
      click("Clean Up");
      const picker = await until("the preset picker", () => control("Preset"));
      choose("Preset", ${JSON.stringify(presetName)});
      await until("the preset's plan", () => button("Preview selected items"));
      click("Preview selected items");
      await until("the live button", () => button("Start deleting"), 60000);
      click("Start deleting");
      const dialog = await until("the question", () => document.querySelector("[role=alertdialog]"));
      dialog.querySelector(".modal-actions .button-warning").click();
      await until("the end of the run", () => hasText("Cleanup finished.") || hasText("deleted"), 120000);
      return true;`), 150_000);
    const byHand = await waitFor("the person's run in the ledger", async () => {
      const runs = (await api("/api/ledger/runs?limit=10")).json?.runs ?? [];
      return runs.find((run) => run.runId !== scheduled.runId && run.state === "finished" && !run.job.dryRun);
    }, { timeoutMs: 60_000, intervalMs: 500 });
    const handVerification = await verified(byHand.runId);
    const [fromSchedule, fromPerson] = [await reportOf(scheduled.runId), await reportOf(byHand.runId)];
    // The scheduled run's plan: the oldest items of the history it loaded afresh.
    const expected = fromSchedule.map((row) => row.item);
    assert.equal(scheduled.matched, expected.length);
    assert.ok(expected.length > 0 && expected.every((id) => older.has(id)), `the scheduled run cleaned the oldest items: ${expected}`);
    assert.deepEqual(fromSchedule, fromPerson, "the same report");
    assert.equal(scheduledVerification.verified, handVerification.verified);
    const gone = await sandboxItems(workDir());
    for (const id of expected) assert.ok(gone.get(id)?.deleted, `${id} is deleted`);
    console.log(`# background start: ${expected.length} items deleted with no window, report equal to the person's run; verified ${scheduledVerification.verified}/${handVerification.verified}`);
    await shell.close("main");
    await ended("Tidora ended when the person closed it");
  });
});
