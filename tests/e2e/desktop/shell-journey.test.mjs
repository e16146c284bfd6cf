// The real desktop shell under a virtual display, with its service in sandbox mode: the main window
// shows the UI and reaches the service; the page opens the sign-in window (no browser sign-in here),
// the sandbox's consent is given there, the window closes and the page shows the account; a short
// live run completes; closing the main window stops the service; a run paused before quitting
// resumes after the next start. Driven through the test build's hook (the release shell has none).
// The demo's sample history is large and its requests are paced like Reddit's, so loading it takes
// a while (about 20 s here, more on a busy machine).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { ensureDisplay, screenshotScreen } from "../lib/display.mjs";
import { breakdownLine, changedNames, chooseSmallCommentSet } from "../lib/expectations.mjs";
import { api, serviceItems, portInUse, requireFreePorts, waitFor } from "../lib/http.mjs";
import { withHelpers } from "../lib/page-script.mjs";
import { missingPieces } from "../lib/paths.mjs";
import { ownListeners, stopLeftoverService } from "../lib/processes.mjs";
import { assertKeptResult, readHomeRow, readRunResult } from "../lib/run-result.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { layOutTestInstall, startTestShell, testShellPath } from "../lib/test-shell.mjs";

const missing = [...missingPieces("shell", "service", "serviceEntry"), ...(existsSync(testShellPath) ? [] : ["build/shell/tidora_test_shell"])];
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

/**
 * The in-process sandbox's address, from the line the service writes to its log in sandbox mode;
 * the last such line, since a service the shell started again appends to the same log.
 */
function sandboxAddress(workDir) {
  for (const name of existsSync(workDir) ? readdirSync(workDir) : []) {
    if (!name.endsWith(".log")) continue;
    const matches = [...readFileSync(join(workDir, name), "utf8").matchAll(/Sandbox mode: Reddit is the local sandbox at (http:\/\/127\.0\.0\.1:\d+)/g)];
    if (matches.length) return matches.at(-1)[1];
  }
  return null;
}

/** Composes a job over a few comments in the page; `action` is a card title, preview switched off. */
const composeScript = ({ subreddit, keyword }, action) => `
  click("Clean Up");
  await until("the editor", () => control("What to include"));
  choose("What to include", "Comments");
  // Collapsed with filters set, the button counts them ("More filters · 2").
  if (!control("Subreddit")) [...document.querySelectorAll("button")].find((el) => visible(el) && nameOf(el).startsWith("More filters")).click();
  await until("more filters", () => control("Subreddit"));
  fill("Subreddit", ${JSON.stringify(subreddit)});
  fill("Keyword", ${JSON.stringify(keyword)});
  const card = [...document.querySelectorAll("[aria-label='What should Tidora do?'] button")].find((el) => norm(el.textContent).startsWith(${JSON.stringify(action)}));
  card.click();
  const preview = button("Preview before changing anything");
  if (preview.getAttribute("aria-checked") === "true") preview.click();
  const copies = button("Save a copy first");
  if (copies.getAttribute("aria-checked") !== "true") copies.click();
  await sleep(50);
  const line = [...document.querySelectorAll("p, div, span")].map((el) => norm(el.textContent)).find((t) => t.endsWith("match the current filters.") && t.length < 80);`;

/** Runs a test body; when it fails, keeps a screenshot of the virtual screen to look at. */
const screenshotOnFailure = (name, body) => async () => {
  try {
    await body();
  } catch (error) {
    await screenshotScreen(name).catch(() => {});
    throw error;
  }
};

describe("the desktop shell", { skip }, () => {
  let shell;
  let temp;
  let stopDisplay = async () => {};
  const workDir = () => join(temp, "data/io.tidora.desktop");
  const used = []; // subreddits already cleaned: their replaced comments would join a later plan

  /** Starts the shell as a person would start Tidora, and waits for the page and the service. */
  async function launch() {
    shell = startTestShell(join(temp, "install/bin/tidora"), {
      cwd: temp,
      env: {
        HOME: temp, XDG_DATA_HOME: join(temp, "data"), TIDORA_REDDIT_SANDBOX: "1", TIDORA_OPEN_BROWSER: "none",
        TIDORA_SECRET_STORE: "memory", GDK_BACKEND: "x11", DBUS_SESSION_BUS_ADDRESS: "disabled:",
      },
    });
    await shell.waitForLine(/^loaded main tidora:\/\/localhost\//);
    await waitFor("the service to answer", async () => (await api("/api/reddit/status", { timeoutMs: 1000 })).status === 200,
      { timeoutMs: 30_000 });
  }

  /** The in-process sandbox of the running service, with its inspection paths; `replaced` is an earlier one's address. */
  async function currentSandbox(replaced) {
    const base = await waitFor("the sandbox address in the service log", () => {
      const address = sandboxAddress(workDir());
      return address !== replaced && address;
    });
    const call = async (method, path, body) => (await fetch(`${base}${path}`, {
      method, headers: { "Content-Type": "application/json" }, body: body && JSON.stringify(body),
    })).json();
    return {
      base,
      items: async () => new Map((await call("GET", "/__sandbox/items")).map((item) => [item.name, item])),
      requests: () => call("GET", "/__sandbox/requests"),
      faults: (faults) => call("POST", "/__sandbox/faults", faults),
    };
  }

  /** Signs in through the sign-in window the page opens, giving the sandbox's consent there. */
  async function signInThroughWindow(screenshotName) {
    const since = shell.lines().length; // an earlier sign-in's window and event do not count
    await shell.evaluate("main", withHelpers(`
      click("Accounts");
      // After a new start the page checks the saved sign-in first; the button waits for that check.
      await until("the signed-out panel", () => button("Sign in to Reddit") && !button("Sign in to Reddit").disabled, 30000);
      click("Sign in to Reddit"); return true;`));
    const loaded = await shell.waitForLine(/^loaded (?!main )(\S+) http:\/\/127\.0\.0\.1:\d+\/api\/v1\/authorize/, 30_000, since);
    const label = loaded.split(" ")[1];
    if (screenshotName) await screenshotScreen(screenshotName);
    await shell.evaluate(label, withHelpers(`
      await until("the consent page", () => hasText("Tidora sandbox: sample data, not your Reddit account"));
      click("Allow"); return true;`));
    await shell.waitForLine(/^event tidora:\/\/auth-complete /, 30_000, since);
    await waitFor("the sign-in window to close", async () => !(await shell.windows()).some((window) => window.label === label));
  }

  /** The ledger's rows of these items in its latest run, read from the database while no service runs. */
  function ledgerRows(ids) {
    const query = "SELECT item_id, state, finished, sending FROM ledger_items WHERE run_id = (SELECT MAX(run_id) FROM ledger_runs)";
    const rows = JSON.parse(execFileSync("sqlite3", ["-json", join(workDir(), "tidora-history.sqlite3"), query], { encoding: "utf8" }) || "[]");
    return rows.filter((row) => ids.includes(row.item_id));
  }

  /** Closes the main window as a person would, and checks that the shell and its service ended. */
  async function closeMainWindow() {
    await shell.close("main");
    const { code } = await Promise.race([shell.exited, new Promise((resolve) => setTimeout(() => resolve({ code: "still running" }), 15_000))]);
    assert.equal(code, 0, "the shell ended after its main window closed");
    await waitFor("port 8787 to be free", async () => !(await portInUse(8787)), { timeoutMs: 10_000 });
  }

  before(async () => {
    await requireFreePorts(8787);
    stopDisplay = await ensureDisplay();
    temp = mkdtempSync(join(tmpdir(), "tidora-desktop-"));
    layOutTestInstall(join(temp, "install"));
    // The person's browser: the desktop's handler for web addresses, which writes down what it got.
    writeFileSync(join(temp, "browser"), `#!/bin/sh\necho "$1" >> '${join(temp, "browser.log")}'\n`);
    chmodSync(join(temp, "browser"), 0o755);
    mkdirSync(join(temp, "data/applications"), { recursive: true });
    writeFileSync(join(temp, "data/applications/test-browser.desktop"), "[Desktop Entry]\nType=Application\nName=Test browser\n"
      + `Exec=${join(temp, "browser")} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
    mkdirSync(join(temp, ".config"), { recursive: true });
    writeFileSync(join(temp, ".config/mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n");
  });
  after(async () => {
    if (shell) {
      shell.kill();
      await Promise.race([shell.exited, new Promise((resolve) => setTimeout(resolve, 3000))]);
    }
    if (temp) stopLeftoverService(8787, temp);
    await stopDisplay();
    if (temp) rmSync(temp, { recursive: true, force: true });
  });

  test("the main window shows the UI and the page reaches the service", screenshotOnFailure("desktop-failed-1", async () => {
    await launch();
    const [main] = (await shell.windows()).filter((window) => window.label === "main");
    assert.equal(main.title, "Tidora");
    const state = await shell.evaluate("main", withHelpers(`
      await until("the Reddit panel", () => button("Accounts"));
      click("Accounts");
      await until("the signed-out panel", () => button("Sign in to Reddit"));
      return { title: document.title, checking: hasText("Still checking Reddit sign-in.") };`));
    assert.deepEqual(state, { title: "Tidora", checking: false }, "the page got its answers from the service");
    await screenshotScreen("desktop-accounts");
  }));

  test("the sign-in window opens from the page, takes the sandbox's consent and closes", screenshotOnFailure("desktop-failed-2", async () => {
    await signInThroughWindow("desktop-sign-in-window");
    const shown = await shell.evaluate("main", withHelpers(`
      await until("the account", () => hasText("match the current filters."), 150000);
      return norm(document.body.innerText).includes("u/tidora_sample");`), 160_000);
    assert.equal(shown, true, "the page shows the signed-in account");
    assert.equal((await api("/api/reddit/status")).json.connected, true);
    await screenshotScreen("desktop-clean-up");
  }));

  test("a live run asks first: Escape and Cancel change nothing, confirming replaces exactly the chosen comments, the result stays", screenshotOnFailure("desktop-failed-3", async () => {
    const sandbox = await currentSandbox();
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 2, max: 4 });
    assert.ok(chosen, "the sample history has a few comments to clean up");
    used.push(chosen.subreddit);
    const homeBefore = await shell.evaluate("main", `return ${readHomeRow("tidora_sample")};`);
    const before = await beforeRun(sandbox);
    const asked = await shell.evaluate("main", withHelpers(`${composeScript(chosen, "Replace text")}
      await until("the start button", () => button("Start replacing"));
      click("Start replacing");
      const dialog = await until("the question before the live run", () => document.querySelector("[role=alertdialog]"));
      return { line, question: norm(dialog.querySelector("h2").textContent), focus: norm(document.activeElement?.textContent) };`));
    assert.equal(asked.line, breakdownLine(chosen.items));
    const count = chosen.items.length;
    assert.deepEqual({ question: asked.question, focus: asked.focus },
      { question: `Replace the text of ${count} comment${count === 1 ? "" : "s"} of u/tidora_sample?`, focus: "Cancel" });
    await screenshotScreen("desktop-confirm-dialog");

    const cancelled = await shell.evaluate("main", withHelpers(`
      document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
      await until("the dialog to close", () => !document.querySelector("[role=alertdialog]"));
      await sleep(300); // a run that started anyway would be under way by now
      return { focus: norm(document.activeElement?.textContent), running: !!button("Pause") };`));
    assert.deepEqual(cancelled, { focus: "Start replacing", running: false }, "Escape closed the question, focus went back, no run started");
    const cancelledByButton = await shell.evaluate("main", withHelpers(`
      click("Start replacing");
      const dialog = await until("the question again", () => document.querySelector("[role=alertdialog]"));
      [...dialog.querySelectorAll("button")].find((el) => norm(el.textContent) === "Cancel").click();
      await until("the dialog to close", () => !document.querySelector("[role=alertdialog]"));
      await sleep(300);
      return { running: !!button("Pause") };`));
    assert.deepEqual(cancelledByButton, { running: false }, "Cancel started no run");
    const untouched = await sandbox.items();
    assert.deepEqual(changedNames(before.items, untouched), [], "nothing changed at the sandbox");
    const writes = (await sandbox.requests()).slice(before.requestCount)
      .filter((request) => request.method === "POST" && /^\/api\/(editusertext|del)/.test(request.path));
    assert.deepEqual(writes, [], "the page sent Reddit no change");

    await shell.evaluate("main", withHelpers(`
      const finished = watch("Cleanup finished.");
      click("Start replacing");
      await until("the question again", () => document.querySelector("[role=alertdialog] .button-warning"));
      document.querySelector("[role=alertdialog] .button-warning").click();
      await until("the finished run", finished, 60000);
      return true;`), 90_000);
    await assertOnlyChanged(sandbox, before, chosen.items.map((item) => item.id), "edit");
    await screenshotScreen("desktop-run-finished");

    // The result stays a while and across a visit to Home, whose row is already current.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const homeAfter = await shell.evaluate("main", `return ${readHomeRow("tidora_sample")};`);
    const n = chosen.items.length;
    assertKeptResult(await shell.evaluate("main", `return ${readRunResult};`), homeBefore, homeAfter,
      { parts: [`${n} replaced`], archived: n, deleted: 0, total: n });
  }));

  test("links to items on Reddit open in the person's browser, from the list and from a saved copy", screenshotOnFailure("desktop-failed-links", async () => {
    const opened = () => (existsSync(join(temp, "browser.log")) ? readFileSync(join(temp, "browser.log"), "utf8").trim().split("\n") : []);
    const expected = await shell.evaluate("main", withHelpers(`
      click("Clean Up");
      await until("the editor", () => control("What to include"));
      choose("What to include", "All content");
      if (!control("Subreddit")) [...document.querySelectorAll("button")].find((el) => visible(el) && nameOf(el).startsWith("More filters")).click();
      await until("more filters", () => control("Subreddit"));
      fill("Subreddit", "");
      fill("Keyword", "");
      const row = await until("a row with links", () => document.querySelector(".matching-items .item-row a.item-location"));
      const links = [row.href, row.closest(".item-row").querySelector("a.item-excerpt").href];
      row.click();
      row.closest(".item-row").querySelector("a.item-excerpt").click();
      click("Saved Copies");
      const copy = await until("a saved copy's link", () => [...document.querySelectorAll("a")].find((el) => norm(el.textContent) === "Open on Reddit"));
      links.push(copy.href);
      copy.click();
      click("Clean Up");
      return { links, address: location.href };`));
    for (const link of expected.links) assert.match(link, /^https:\/\/www\.reddit\.com\/r\/[^/]+\/(comments\/)?/);
    await waitFor("the browser to be handed the three addresses", () => expected.links.every((link) => opened().includes(link)),
      { timeoutMs: 10_000 });
    assert.equal(expected.address, "tidora://localhost/index.html", "the window stays on Tidora");
    const [main] = (await shell.windows()).filter((window) => window.label === "main");
    assert.equal(main.uri, "tidora://localhost/index.html");
  }));

  test("an export is saved where the save dialog says, and the page names that file", screenshotOnFailure("desktop-failed-export", async () => {
    const chosen = join(temp, "exports", "my saved copies.csv");
    mkdirSync(join(temp, "exports"), { recursive: true });
    await shell.saveAs(chosen);
    const line = await shell.evaluate("main", withHelpers(`
      click("Saved Copies");
      await until("the export format", () => control("Export format"));
      choose("Export format", "Spreadsheet (CSV)");
      await until("the Export button", () => button("Export") && !button("Export").disabled);
      click("Export");
      const status = await until("the export line to name the file", () => [...document.querySelectorAll(".export-copies [role=status]")]
        .find((el) => norm(el.textContent).includes(${JSON.stringify(chosen)})));
      const line = norm(status.textContent);
      click("Clean Up");
      return line;`), 30_000);
    assert.match(line, /^Exported \d+ cop(y|ies) as CSV to /);
    assert.ok(line.endsWith(` to ${chosen}.`), line);
    assert.ok(readFileSync(chosen, "utf8").length > 0, "the file is written where the dialog said");
  }));

  test("the service killed mid-run is started again by the shell; the page says so and Resume finishes the run", screenshotOnFailure("desktop-failed-restart", async () => {
    const sandbox = await currentSandbox();
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 4, max: 8, exclude: used });
    assert.ok(chosen, "the sample history has a few comments to clean up");
    used.push(chosen.subreddit);
    const ids = chosen.items.map((item) => item.id);
    const before = await beforeRun(sandbox);
    await sandbox.faults({ delayMs: 400 });
    const asked = await shell.evaluate("main", withHelpers(`${composeScript(chosen, "Replace + delete")}
      await until("the start button", () => button("Start replacing + deleting"));
      click("Start replacing + deleting");
      const dialog = await until("the question before the live run", () => document.querySelector("[role=alertdialog]"));
      const asked = { line, question: norm(dialog.querySelector("h2").textContent), detail: norm(dialog.querySelector("#confirm-run-detail").textContent) };
      dialog.querySelector(".button-warning").click();
      // The last run's result stays until this run starts; count from this run's own figures.
      await until("the run to start", () => button("Pause"), 30000);
      await until("the first item done", () => /[1-9]\\d* done/.test(document.querySelector("[aria-label='Cleanup run statistics']")?.textContent ?? ""), 90000);
      return asked;`), 120_000);
    assert.deepEqual(asked, {
      line: breakdownLine(chosen.items),
      question: `Replace and then delete ${ids.length} comments of u/tidora_sample?`,
      detail: "Copies are saved first. Reddit cannot undo a delete.",
    });

    // From here every request waits a minute at the sandbox. Once its log stops growing, the run
    // waits on a request the sandbox has not acted on, and each earlier change is in its state file.
    await sandbox.faults({ delayMs: 60_000 });
    let log = await sandbox.requests();
    await waitFor("the run to wait on the sandbox", async () => {
      const now = await sandbox.requests();
      const still = now.length === log.length;
      log = now;
      return still;
    }, { intervalMs: 1500, timeoutMs: 20_000 });
    const [pid] = ownListeners(8787, temp);
    assert.ok(pid, "the service listens on 8787");
    process.kill(pid, "SIGKILL");

    await waitFor("the shell to start the service again",
      () => /the local API service stopped \(signal 9\); starting it again/.test(shell.stderr()), { timeoutMs: 20_000 });
    await waitFor("the ended service to be reaped", () => !existsSync(`/proc/${pid}`), { timeoutMs: 10_000 });
    const told = await shell.evaluate("main", withHelpers(`
      await until("the restart notice", () => hasText("Tidora's local service stopped; it was restarted."), 60000);
      return { finished: hasText("Cleanup finished.") };`), 70_000);
    assert.equal(told.finished, false, "the run had not finished");
    const open = (await api("/api/ledger/unfinished")).json?.run;
    assert.ok(open && open.state === "working" && open.remaining > 0 && open.remaining < ids.length,
      `the run is left working part-way: ${JSON.stringify(open)}`);
    await screenshotScreen("desktop-service-restarted");

    const restarted = await currentSandbox(sandbox.base);
    if (!(await api("/api/reddit/status")).json.connected) await signInThroughWindow();
    // No Resume: the run goes on by itself once the service answers and the sign-in is valid.
    await waitFor("the run to finish by itself", async () => (await api("/api/ledger/runs?limit=1")).json?.runs?.[0]?.state === "finished",
      { timeoutMs: 220_000, intervalMs: 500 });

    // Both sandboxes' logs together: the one the kill ended (up to the held request) and the new one.
    const across = { items: restarted.items, requests: async () => [...log.slice(before.requestCount), ...(await restarted.requests())] };
    await assertOnlyChanged(across, { items: before.items, requestCount: 0 }, ids, "editDelete");
    const writes = (await across.requests()).filter((request) => request.method === "POST");
    const count = (path) => writes.filter((request) => request.path.startsWith(path)).length;
    assert.deepEqual({ edits: count("/api/editusertext"), deletes: count("/api/del") }, { edits: ids.length, deletes: ids.length },
      "each chosen comment was replaced once and deleted once across the restart");
    const notice = await shell.evaluate("main", withHelpers(`
      await until("the finished run", () => hasText("Cleanup finished."), 30000);
      return hasText("Tidora's local service stopped; it was restarted.");`));
    assert.equal(notice, false, "the restart notice went once the run went on by itself");
  }));

  test("closing the main window stops the service; after a new start the paused run resumes", screenshotOnFailure("desktop-failed-4", async () => {
    let sandbox = await currentSandbox();
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 4, max: 8, exclude: used });
    assert.ok(chosen, "the sample history has a few comments to clean up");
    used.push(chosen.subreddit);
    await sandbox.faults({ delayMs: 300 });
    const { line, left } = await shell.evaluate("main", withHelpers(`${composeScript(chosen, "Replace + delete")}
      await until("the start button", () => button("Start replacing + deleting"));
      click("Start replacing + deleting");
      await until("the question before the live run", () => document.querySelector("[role=alertdialog]"));
      document.querySelector("[role=alertdialog] .button-warning").click();
      // The last run's result stays until this run starts; count from this run's own figures.
      await until("the run to start", () => button("Pause"), 30000);
      await until("the first item done", () => /[1-9]\\d* done/.test(document.querySelector("[aria-label='Cleanup run statistics']")?.textContent ?? ""), 90000);
      click("Pause");
      const paused = await until("the paused run", () => /Paused with (\\d+) items left\\./.exec(document.body.innerText));
      return { line, left: Number(paused[1]) };`), 90_000);
    assert.equal(line, breakdownLine(chosen.items));
    assert.ok(left > 0 && left < chosen.items.length, `paused part-way (${left} left)`);
    await screenshotScreen("desktop-paused");
    await closeMainWindow();

    await launch();
    sandbox = await currentSandbox(); // the new start's in-process sandbox, on a new port
    const fresh = await beforeRun(sandbox);
    const offered = await shell.evaluate("main", withHelpers(`
      const paused = await until("the paused run", () => /Paused with (\\d+) items left\\./.exec(document.body.innerText), 15000);
      return { left: Number(paused[1]), resume: !!button("Resume"), stop: !!button("Stop") };`));
    assert.deepEqual(offered, { left, resume: true, stop: true }, "the new start offers the paused run");
    if (!(await api("/api/reddit/status")).json.connected) await signInThroughWindow();
    // Paused by the person, it is only offered: Resume finishes it.
    await shell.evaluate("main", withHelpers(`
      click("Clean Up");
      await until("Resume to be ready", () => button("Resume") && !button("Resume").disabled, 150000);
      const finished = watch("Cleanup finished.");
      click("Resume");
      await until("the finished run", finished, 60000);
      return true;`), 220_000);
    const ordered = [...chosen.items].sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt)).map((item) => item.id);
    const remaining = ordered.slice(ordered.length - left);
    await assertOnlyChanged(sandbox, fresh, remaining, "editDelete");
    assert.deepEqual(changedNames(fresh.items, await sandbox.items()), [...remaining].sort());
    await screenshotScreen("desktop-resumed");
  }));

  test("quitting during a live run asks first, stops after the step under way, and the next start finishes the run by itself", screenshotOnFailure("desktop-failed-quit", async () => {
    let sandbox = await currentSandbox();
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 4, max: 8, exclude: used });
    assert.ok(chosen, "the sample history has a few comments to clean up");
    used.push(chosen.subreddit);
    const ids = chosen.items.map((item) => item.id);
    await sandbox.faults({ delayMs: 300 });
    const { line } = await shell.evaluate("main", withHelpers(`${composeScript(chosen, "Replace + delete")}
      await until("the start button", () => button("Start replacing + deleting"));
      click("Start replacing + deleting");
      await until("the question before the live run", () => document.querySelector("[role=alertdialog]"));
      document.querySelector("[role=alertdialog] .button-warning").click();
      await until("the run to start", () => button("Pause"), 30000);
      await until("the first item done", () => /[1-9]\\d* done/.test(document.querySelector("[aria-label='Cleanup run statistics']")?.textContent ?? ""), 90000);
      return { line };`), 90_000);
    assert.equal(line, breakdownLine(chosen.items));

    // The person closes the window mid-run: the shell asks, and quitting lets the page stop the run
    // after the step under way; the shell then kills the service (and the demo's sandbox with it).
    const since = shell.lines().length;
    await shell.close("main");
    await shell.waitForLine(/^question "A cleanup is running\. Pause it and quit\?"$/, 15_000, since);
    await screenshotScreen("desktop-quit-question");
    await shell.answer("confirm");
    await shell.waitForLine(/^close-step "stopped"$/, 20_000, since);
    const { code } = await Promise.race([shell.exited, new Promise((resolve) => setTimeout(() => resolve({ code: "still running" }), 15_000))]);
    assert.equal(code, 0, "the shell ended after the run stopped");
    await waitFor("port 8787 to be free", async () => !(await portInUse(8787)), { timeoutMs: 10_000 });
    const ledger = ledgerRows(ids);
    assert.ok(ledger.every((row) => row.sending === null), `no change was left on its way to Reddit: ${JSON.stringify(ledger)}`);
    const done = ledger.filter((row) => row.state !== "waiting" && row.state !== "copied");
    assert.ok(done.length > 0 && ledger.some((row) => !row.finished), `stopped part-way: ${JSON.stringify(ledger)}`);

    await launch();
    sandbox = await currentSandbox(); // the new start's in-process sandbox, on a new port, from the saved state
    const fresh = await beforeRun(sandbox);
    // What the ledger holds done, the sandbox did: the last step before the quit was not lost.
    for (const row of done) {
      const item = fresh.items.get(row.item_id);
      assert.equal(item.body, "Removed by Tidora.", `${row.item_id}, ${row.state} in the ledger, carries the removal note`);
      assert.equal(item.deleted, row.state === "deleted", `${row.item_id}, ${row.state} in the ledger, is as deleted at the sandbox`);
    }
    if (!(await api("/api/reddit/status")).json.connected) await signInThroughWindow();
    // No click: the run the quit stopped goes on by itself once the service answers and the sign-in is valid.
    await waitFor("the run to finish by itself", async () => (await api("/api/ledger/runs?limit=1")).json?.runs?.[0]?.state === "finished",
      { timeoutMs: 220_000, intervalMs: 500 });
    const left = ids.filter((id) => !fresh.items.get(id).deleted);
    await assertOnlyChanged(sandbox, fresh, left, "editDelete");
    // Each step is sent once across the quit: nothing done before it is sent again.
    const writes = (await sandbox.requests()).slice(fresh.requestCount).filter((request) => request.method === "POST");
    const sent = (path, id) => writes.filter((request) => request.path.startsWith(path) && request.thing === id).length;
    for (const id of ids) {
      const was = fresh.items.get(id);
      const expected = { edits: was.body === "Removed by Tidora." ? 0 : 1, deletes: was.deleted ? 0 : 1 };
      assert.deepEqual({ edits: sent("/api/editusertext", id), deletes: sent("/api/del", id) }, expected, `${id} after the quit`);
    }
    const shown = await shell.evaluate("main", withHelpers(`
      await until("the finished run", () => hasText("Cleanup finished."), 30000);
      return { notice: hasText("Tidora's local service stopped; it was restarted.") };`));
    assert.deepEqual(shown, { notice: false }, "a quit is not told as a stopped service");
    await screenshotScreen("desktop-quit-resumed");
  }));

  test("closing the main window again stops the service and the shell", screenshotOnFailure("desktop-failed-5", async () => {
    await closeMainWindow();
  }));
});
