// The real desktop shell under a virtual display, with its service in sandbox mode: the main window
// shows the UI and reaches the service; the page opens the sign-in window (no browser sign-in here),
// the sandbox's consent is given there, the window closes and the page shows the account; a short
// live run completes; closing the main window stops the service. Driven through the test build's
// hook (the release shell has none).
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { ensureDisplay, screenshotScreen } from "../lib/display.mjs";
import { breakdownLine, chooseSmallCommentSet } from "../lib/expectations.mjs";
import { api, portInUse, requireFreePorts, waitFor } from "../lib/http.mjs";
import { withHelpers } from "../lib/page-script.mjs";
import { missingPieces } from "../lib/paths.mjs";
import { assertOnlyChanged, beforeRun } from "../lib/runs.mjs";
import { layOutTestInstall, startTestShell, testShellPath } from "../lib/test-shell.mjs";

const missing = [...missingPieces("shell", "service", "serviceEntry"), ...(existsSync(testShellPath) ? [] : ["build/shell/tidora_test_shell"])];
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

/** The in-process sandbox's address, from the line the service writes to its log in sandbox mode. */
function sandboxAddress(workDir) {
  for (const name of existsSync(workDir) ? readdirSync(workDir) : []) {
    if (!name.endsWith(".log")) continue;
    const match = /Sandbox mode: Reddit is the local sandbox at (http:\/\/127\.0\.0\.1:\d+)/.exec(readFileSync(join(workDir, name), "utf8"));
    if (match) return match[1];
  }
  return null;
}

describe("the desktop shell", { skip }, () => {
  let shell;
  let temp;
  let stopDisplay = async () => {};
  let sandbox;
  const workDir = () => join(temp, "data/io.tidora.desktop");

  before(async () => {
    await requireFreePorts(8787);
    stopDisplay = await ensureDisplay();
    temp = mkdtempSync(join(tmpdir(), "tidora-desktop-"));
    const program = layOutTestInstall(join(temp, "install"));
    shell = startTestShell(program, {
      cwd: temp,
      env: {
        HOME: temp, XDG_DATA_HOME: join(temp, "data"), TIDORA_REDDIT_SANDBOX: "1", TIDORA_OPEN_BROWSER: "none",
        TIDORA_SECRET_STORE: "memory", GDK_BACKEND: "x11", DBUS_SESSION_BUS_ADDRESS: "disabled:",
      },
    });
  });
  after(async () => {
    if (shell) {
      shell.kill();
      await Promise.race([shell.exited, new Promise((resolve) => setTimeout(resolve, 3000))]);
    }
    await stopDisplay();
    if (temp) rmSync(temp, { recursive: true, force: true });
  });

  test("the main window shows the UI and the page reaches the service", async () => {
    await shell.waitForLine(/^loaded main tidora:\/\/localhost\//);
    const [main] = (await shell.windows()).filter((window) => window.label === "main");
    assert.equal(main.title, "Tidora");
    await waitFor("the service to answer", async () => (await api("/api/reddit/status", { timeoutMs: 1000 })).status === 200);
    const state = await shell.evaluate("main", withHelpers(`
      await until("the Reddit panel", () => button("Accounts"));
      click("Accounts");
      await until("the signed-out panel", () => button("Sign in to Reddit"));
      return { title: document.title, checking: hasText("Still checking Reddit sign-in.") };`));
    assert.deepEqual(state, { title: "Tidora", checking: false }, "the page got its answers from the service");
    await screenshotScreen("desktop-accounts");
  });

  test("the sign-in window opens from the page, takes the sandbox's consent and closes", async () => {
    await shell.evaluate("main", withHelpers(`click("Sign in to Reddit"); return true;`));
    const loaded = await shell.waitForLine(/^loaded (?!main )(\S+) http:\/\/127\.0\.0\.1:\d+\/api\/v1\/authorize/);
    const label = loaded.split(" ")[1];
    await screenshotScreen("desktop-sign-in-window");
    await shell.evaluate(label, withHelpers(`
      await until("the consent page", () => hasText("Tidora sandbox: sample data, not your Reddit account"));
      click("Allow"); return true;`));
    await shell.waitForLine(/^event tidora:\/\/auth-complete /);
    await waitFor("the sign-in window to close", async () => !(await shell.windows()).some((window) => window.label === label));
    const shown = await shell.evaluate("main", withHelpers(`
      await until("the account", () => hasText("match the current filters."), 45000);
      return norm(document.body.innerText).includes("u/tidora_sample");`), 60_000);
    assert.equal(shown, true, "the page shows the signed-in account");
    assert.equal((await api("/api/reddit/status")).json.connected, true);
    await screenshotScreen("desktop-clean-up");
  });

  test("a short live run replaces exactly the chosen comments", async () => {
    const base = await waitFor("the sandbox address in the service log", () => sandboxAddress(workDir()));
    sandbox = {
      items: async () => new Map((await (await fetch(`${base}/__sandbox/items`)).json()).map((item) => [item.name, item])),
      requests: async () => (await fetch(`${base}/__sandbox/requests`)).json(),
    };
    const loaded = (await api("/api/reddit/items?limit=100&pages=10&type=all")).json.items;
    const chosen = chooseSmallCommentSet(loaded, { min: 2, max: 4 });
    assert.ok(chosen, "the sample history has a few comments to clean up");
    const before = await beforeRun(sandbox);
    const line = await shell.evaluate("main", withHelpers(`
      click("Clean Up");
      await until("the editor", () => control("What to include"));
      choose("What to include", "Comments");
      if (!control("Subreddit")) click("More filters");
      await until("more filters", () => control("Subreddit"));
      fill("Subreddit", ${JSON.stringify(chosen.subreddit)});
      fill("Keyword", ${JSON.stringify(chosen.keyword)});
      const card = [...document.querySelectorAll("button")].find((el) => norm(el.textContent).startsWith("Replace text"));
      card.click();
      const preview = button("Preview before changing anything");
      if (preview.getAttribute("aria-pressed") === "true") preview.click();
      await until("the start button", () => button("Start replacing"));
      const line = [...document.querySelectorAll("*")].map((el) => norm(el.textContent)).find((t) => t.endsWith("match the current filters.") && t.length < 80);
      click("Start replacing");
      await until("the finished run", () => hasText("Cleanup finished."), 60000);
      return line;`), 90_000);
    assert.equal(line, breakdownLine(chosen.items));
    await assertOnlyChanged(sandbox, before, chosen.items.map((item) => item.id), "edit");
    await screenshotScreen("desktop-run-finished");
  });

  test("closing the main window stops the service and the shell", async () => {
    await shell.close("main");
    const { code } = await Promise.race([shell.exited, new Promise((resolve) => setTimeout(() => resolve({ code: "still running" }), 15_000))]);
    assert.equal(code, 0, "the shell ended after its main window closed");
    await waitFor("port 8787 to be free", async () => !(await portInUse(8787)), { timeoutMs: 10_000 });
  });
});
