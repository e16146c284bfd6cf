// A trial, not part of scripts/test: the desktop shell under a virtual display left alone through a
// long live run. A standalone sandbox of TIDORA_TRIAL_ITEMS items (Reddit's budget scaled: 1,000
// requests per TIDORA_TRIAL_WINDOW seconds); the sample account's data export imported through the
// open dialog, then Replace + delete with copies over every comment, confirmed once. Faults at spread
// points: Reddit stopped for 25 s, the web process killed (the shell loads the page again), a 503
// storm, the service killed (the shell starts it again), and the person quitting through the close
// question and starting Tidora again. Nobody clicks after the confirmation. Needs a session bus with
// an unlocked secret store, so that the sign-in outlives the service, as on a desktop:
//
//   unshare -n bash -c 'ip link set lo up; dbus-run-session -- bash -c "
//     printf trial | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null;
//     xvfb-run -a -s \"-screen 0 1920x1080x24\" node --test tests/e2e/trials/desktop-run.test.mjs"'
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { ensureDisplay, screenshotScreen } from "../lib/display.mjs";
import { changedNames } from "../lib/expectations.mjs";
import { api, portInUse, waitFor } from "../lib/http.mjs";
import { withHelpers } from "../lib/page-script.mjs";
import { missingPieces } from "../lib/paths.mjs";
import { startSandbox } from "../lib/sandbox.mjs";
import { layOutTestInstall, startTestShell } from "../lib/test-shell.mjs";

const items = Number(process.env.TIDORA_TRIAL_ITEMS ?? 10_000);
const windowSeconds = Number(process.env.TIDORA_TRIAL_WINDOW ?? 6);
const outageMs = 25_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const missing = missingPieces("shell", "service", "serviceEntry", "sandbox");
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : !process.env.DBUS_SESSION_BUS_ADDRESS ? "needs a session bus" : false;

describe(`the desktop shell left alone through a live run over the comments of ${items} items`, { skip }, () => {
  test("ends exact with no click after the confirmation", { timeout: 4 * 3600_000 }, async () => {
    const stopDisplay = await ensureDisplay();
    const sandbox = await startSandbox(["--items", String(items), "--budget", "1000", "--window", String(windowSeconds)]);
    const temp = mkdtempSync(join(tmpdir(), "tidora-desktop-trial-"));
    const program = layOutTestInstall(join(temp, "install"));
    const env = {
      HOME: temp, XDG_DATA_HOME: join(temp, "data"), TIDORA_REDDIT_AUTH_BASE: sandbox.base, TIDORA_REDDIT_API_BASE: sandbox.base,
      TIDORA_REDDIT_CLIENT_ID: "tidora-sandbox", TIDORA_OPEN_BROWSER: "none", TIDORA_SECRET_STORE: "system", GDK_BACKEND: "x11",
    };
    let shell;
    const started = Date.now();
    const log = (line) => console.log(`# ${Math.round((Date.now() - started) / 1000)} s: ${line}`);
    const launch = async () => {
      shell = startTestShell(program, { cwd: temp, env });
      await shell.waitForLine(/^loaded main tidora:\/\/localhost\//);
      await waitFor("the service", async () => (await api("/api/reddit/status", { timeoutMs: 1000 })).status === 200, { timeoutMs: 30_000 });
    };
    try {
      await launch();
      await shell.evaluate("main", withHelpers(`click("Accounts");
        await until("signed out", () => button("Sign in to Reddit") && !button("Sign in to Reddit").disabled);
        click("Sign in to Reddit"); return true;`));
      const label = (await shell.waitForLine(/^loaded (?!main )(\S+) http:\/\/127\.0\.0\.1:\d+\/api\/v1\/authorize/)).split(" ")[1];
      await shell.evaluate(label, withHelpers(`await until("consent", () => button("Allow")); click("Allow"); return true;`));
      await shell.waitForLine(/^event tidora:\/\/auth-complete /);
      log("signed in");

      // The data export, picked in the open dialog as the person would.
      const zip = join(temp, "export_tidora_sample.zip");
      writeFileSync(zip, Buffer.from(await (await fetch(`${sandbox.base}/__sandbox/export.zip?partRows=2000`)).arrayBuffer()));
      await shell.chooseFiles([zip]);
      await shell.evaluate("main", withHelpers(`
        click("Accounts");
        // The import waits for the page to see the sign-in.
        const input = await until("the import", () => [...document.querySelectorAll(".export-import-panel input[type=file]")].find((el) => !el.disabled), 60000);
        input.click();
        return true;`));
      // The page moves on to Clean Up once the import has brought the items in; the service says how it ended.
      const imported = await waitFor("the import to end", async () => {
        const status = (await api("/api/reddit/import/status")).json;
        return ["done", "failed"].includes(status?.phase) && status;
      }, { timeoutMs: 1_800_000, intervalMs: 1000 });
      log(`import ${imported.phase}: ${imported.rows} rows, ${JSON.stringify(imported.inventory ?? {})}`);

      const line = await shell.evaluate("main", withHelpers(`
        click("Clean Up");
        await until("the editor", () => control("What to include"));
        await until("the whole history", () => !hasText("Your history may be incomplete"), 600000);
        choose("What to include", "Comments");
        const planLine = () => [...document.querySelectorAll("p, div, span")].map((el) => norm(el.textContent)).find((t) => /^[1-9]/.test(t) && t.endsWith("match the current filters.") && t.length < 80);
        // Settled: the same line for a while once the history has loaded.
        let last = "", same = 0;
        await until("the whole history", () => {
          const now = planLine() ?? "";
          same = now && now === last ? same + 1 : 0;
          last = now;
          return same >= 30;
        }, 600000);
        const card = [...document.querySelectorAll("[aria-label='What should Tidora do?'] button")].find((el) => norm(el.textContent).startsWith("Replace + delete"));
        card.click();
        const preview = button("Preview before changing anything");
        if (preview.getAttribute("aria-checked") === "true") preview.click();
        const copies = button("Save a copy first");
        if (copies.getAttribute("aria-checked") !== "true") copies.click();
        await sleep(300);
        return planLine();`), 1_300_000);
      log(`plan: ${line}`);
      const before = await sandbox.items();
      await screenshotScreen("desktop-trial-before");
      await shell.evaluate("main", withHelpers(`
        await until("the start button", () => button("Start replacing + deleting") && !button("Start replacing + deleting").disabled, 120000);
        click("Start replacing + deleting");
        const dialog = await until("the question", () => document.querySelector("[role=alertdialog]"));
        // A large run asks for its number of items to be typed first.
        const count = dialog.querySelector(".confirm-count input");
        if (count) setValue(count, /Type ([\\d,]+) to start it/.exec(dialog.querySelector(".confirm-count span").textContent)[1]);
        (await until("the confirm button", () => { const b = dialog.querySelector(".button-warning"); return b && !b.disabled && b; })).click();
        await until("the run to start", () => button("Pause"), 60000);
        return true;`), 90_000);
      const runStarted = Date.now();
      const run = await waitFor("the run in the ledger", async () => (await api("/api/ledger/unfinished")).json?.run, { timeoutMs: 120_000 });
      log(`confirmed; no click from here on. Run ${run.runId}: ${run.total} items`);

      const at = (share) => waitFor(`${Math.round(share * 100)} %`, async () => {
        const open = (await api("/api/ledger/unfinished", { timeoutMs: 5000 }).catch(() => undefined))?.json?.run;
        return open && open.done >= share * run.total;
      }, { timeoutMs: 4 * 3600_000, intervalMs: 1000 });
      const children = (name) => execFileSync("pgrep", ["-P", String(shell.pid)], { encoding: "utf8" }).trim().split("\n")
        .filter((pid) => pid && readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(name)).map(Number);
      const faults = [
        [0.15, "Reddit stopped for 25 s", async () => {
          process.kill(sandbox.proc.pid, "SIGSTOP");
          await sleep(outageMs);
          process.kill(sandbox.proc.pid, "SIGCONT");
        }],
        [0.3, "the web process killed", async () => { for (const pid of children("WebKitWebProcess")) process.kill(pid, "SIGKILL"); }],
        [0.45, "a 25 s 503 storm", async () => {
          await sandbox.faults({ failEvery: 1 });
          await sleep(outageMs);
          await sandbox.faults({ failEvery: 0 });
        }],
        [0.6, "the service killed", async () => { for (const pid of children("tidora-node")) process.kill(pid, "SIGKILL"); }],
        [0.75, "quit through the close question, started again", async () => {
          const since = shell.lines().length;
          await shell.close("main");
          await shell.waitForLine(/^question "A cleanup is running\. Pause it and quit\?"$/, 15_000, since);
          await shell.answer("confirm");
          const step = await shell.waitForLine(/^close-step /, 20_000, since);
          const { code } = await Promise.race([shell.exited, sleep(15_000).then(() => ({ code: "still running" }))]);
          await waitFor("port 8787 to be free", async () => !(await portInUse(8787)), { timeoutMs: 10_000 });
          log(`${step}; the shell ended with ${code}`);
          await sleep(3000);
          await launch();
        }],
      ];
      let title;
      for (const [share, name, inject] of faults) {
        await at(share);
        if (share === 0.3) title = (await shell.windows()).find((w) => w.label === "main")?.title;
        if (share === 0.3) await screenshotScreen("desktop-trial-running");
        log(`${name} (${new Date().toISOString()})`);
        await inject();
        log(`${name}: over (${new Date().toISOString()})`);
      }
      await waitFor("the run to finish", async () => (await api(`/api/ledger/runs/${run.runId}`, { timeoutMs: 5000 }).catch(() => undefined))?.json?.run?.state === "finished",
        { timeoutMs: 4 * 3600_000, intervalMs: 2000 });
      const tookS = (Date.now() - runStarted) / 1000;
      const head = (await api(`/api/ledger/runs/${run.runId}`)).json.run;
      log(`finished in ${Math.round(tookS)} s (${(run.total / tookS).toFixed(1)} items/s): ${JSON.stringify(head.counts)}, done ${head.done} of ${head.total}`);
      log(`window title at 30 %: ${title}`);
      await sleep(3000);
      await screenshotScreen("desktop-trial-finished");
      const words = await shell.evaluate("main", withHelpers(`return [...new Set([...document.querySelectorAll("p, li, span, strong")].map((el) => norm(el.textContent))
        .filter((t) => /Cleanup finished|deleted|skipped|failed|Resumed|restarted/.test(t) && t.length < 160))].slice(0, 10);`));
      log(`the page says: ${JSON.stringify(words)}`);

      const after = await sandbox.items();
      const ledgerItems = [];
      for (let from = 0; from !== null && from !== undefined;) {
        const page = (await api(`/api/ledger/runs/${run.runId}/items?from=${from}&limit=5000`, { timeoutMs: 60_000 })).json;
        ledgerItems.push(...page.items);
        from = page.next;
      }
      const names = ledgerItems.map((entry) => entry.itemId).sort();
      const applied = (await sandbox.requests()).filter((r) => r.method === "POST" && r.status === 200 && !r.error);
      const count = (path) => {
        const seen = new Map();
        for (const r of applied) if (r.path.startsWith(path)) seen.set(r.thing, (seen.get(r.thing) ?? 0) + 1);
        return seen;
      };
      const edits = count("/api/editusertext"), deletes = count("/api/del");
      const notOnce = names.filter((name) => edits.get(name) !== 1 || deletes.get(name) !== 1);
      log(`changed at the sandbox ${changedNames(before, after).length}; in the ledger ${names.length}; not edited and deleted exactly once: ${notOnce.length}`);
      const every = await sandbox.requests();
      for (const name of notOnce) {
        const touching = every.filter((r) => r.thing === name || (r.query ?? "").includes(name));
        log(`${name}: ${JSON.stringify(touching.map((r) => `${r.time} ${r.method} ${r.path} ${r.status}${r.error ? ` ${r.error}` : ""}`))}`);
        log(`${name} in the ledger: ${JSON.stringify(ledgerItems.find((entry) => entry.itemId === name))}`);
      }
      assert.deepEqual(changedNames(before, after), names, "exactly the run's items changed");
      for (const name of names) assert.ok(after.get(name).deleted && after.get(name).body === "Removed by Tidora.", name);
      assert.deepEqual(notOnce, [], "each item replaced once and deleted once");
      assert.deepEqual([head.counts.deleted, head.counts.failed, head.counts.skipped], [run.total, 0, 0]);
    } catch (error) {
      await screenshotScreen("desktop-trial-failed").catch(() => {});
      throw error;
    } finally {
      shell?.kill();
      await sandbox.stop();
      await stopDisplay();
      rmSync(temp, { recursive: true, force: true });
    }
  });
});
