// Builds the Debian package, installs it on this machine with apt-get, starts the installed tidora on
// a virtual display in sandbox mode until its service answers, then closes the main window (Ctrl+W)
// and checks that the service stopped with it. Needs root; removes the package again afterwards
// unless it was installed before.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { after, describe, test } from "node:test";
import { ensureDisplay, findWindow, pressKeys, screenshotScreen } from "../e2e/lib/display.mjs";
import { api, portInUse, requireFreePorts, waitFor } from "../e2e/lib/http.mjs";
import { missingPieces, root } from "../e2e/lib/paths.mjs";
import { startProcess, stopLeftoverService } from "../e2e/lib/processes.mjs";

const missing = missingPieces("shell", "service", "serviceEntry");
const skip = process.getuid?.() !== 0
  ? "installing a package needs root (run scripts/test as root, as CI does)"
  : missing.length ? `not built yet: ${missing.join(", ")}` : false;

const installed = () => spawnSync("dpkg-query", ["-W", "-f=${Status}", "tidora"], { encoding: "utf8" }).stdout.includes("install ok installed");
const aptEnv = { ...process.env, DEBIAN_FRONTEND: "noninteractive" };

describe("the Debian package", { skip }, () => {
  const wasInstalled = skip ? true : installed();
  let deb;
  after(() => {
    if (!wasInstalled && installed()) spawnSync("apt-get", ["remove", "-y", "-qq", "tidora"], { env: aptEnv });
  });

  test("scripts/package builds a package with the install layout and its runtime dependencies", () => {
    const built = spawnSync(join(root, "scripts/package"), { encoding: "utf8", timeout: 600_000 });
    assert.equal(built.status, 0, `scripts/package failed:\n${built.stdout}\n${built.stderr}`);
    deb = built.stdout.trim().split("\n").at(-1);
    assert.ok(deb.endsWith(".deb") && existsSync(deb), `scripts/package printed the package path (${deb})`);
    const files = execFileSync("dpkg-deb", ["-c", deb], { encoding: "utf8" });
    for (const path of ["./usr/bin/tidora", "./usr/bin/tidora-node", "./usr/lib/tidora/resources/tidora-api/server/index.mjs",
      "./usr/share/applications/io.tidora.desktop.desktop", "./usr/share/metainfo/io.tidora.desktop.metainfo.xml",
      "./usr/share/icons/hicolor/1024x1024/apps/io.tidora.desktop.png"]) {
      assert.match(files, new RegExp(` ${path.replace(/\./g, "\\.")}$`, "m"), `the package holds ${path}`);
    }
    assert.doesNotMatch(files, /reddit-sandbox/, "the test-only sandbox program stays out");
    const depends = execFileSync("dpkg-deb", ["-f", deb, "Depends"], { encoding: "utf8" });
    for (const name of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libsqlite3-0", "libsecret-1-0", "libbrotli1", "xdg-utils", "lsof"]) {
      assert.match(depends, new RegExp(`(^|, )${name.replace(/\./g, "\\.")}( |,|$)`), `the package depends on ${name}`);
    }
  });

  test("apt-get installs it and the installed tidora starts its service, which stops with the window", async (t) => {
    assert.ok(deb, "the package was built");
    const install = spawnSync("apt-get", ["install", "-y", "-qq", "-o", "DPkg::Lock::Timeout=300", `./${basename(deb)}`],
      { cwd: dirname(deb), env: aptEnv, encoding: "utf8", timeout: 600_000 });
    assert.equal(install.status, 0, `apt-get install failed:\n${install.stdout}\n${install.stderr}`);
    for (const path of ["/usr/bin/tidora", "/usr/bin/tidora-node", "/usr/lib/tidora/resources/tidora-api/server/index.mjs"]) {
      assert.ok(existsSync(path), `${path} is installed`);
    }
    // What software centres read: one main window, and metainfo that AppStream accepts.
    assert.match(readFileSync("/usr/share/applications/io.tidora.desktop.desktop", "utf8"), /^SingleMainWindow=true$/m);
    const validated = spawnSync("appstreamcli", ["validate", "--no-net", "/usr/share/metainfo/io.tidora.desktop.metainfo.xml"],
      { encoding: "utf8" });
    assert.equal(validated.status, 0, `appstreamcli validate:\n${validated.stdout}\n${validated.stderr}`);

    await requireFreePorts(8787);
    const stopDisplay = await ensureDisplay();
    const home = mkdtempSync(join(tmpdir(), "tidora-package-"));
    t.after(async () => { await stopDisplay(); rmSync(home, { recursive: true, force: true }); });
    const app = await startProcess("/usr/bin/tidora", [], {
      name: "tidora",
      env: { HOME: home, XDG_DATA_HOME: join(home, "data"), TIDORA_REDDIT_SANDBOX: "1", TIDORA_OPEN_BROWSER: "none",
        TIDORA_SECRET_STORE: "memory", GDK_BACKEND: "x11", DBUS_SESSION_BUS_ADDRESS: "disabled:" },
    });
    t.after(async () => { await app.stop(1000); stopLeftoverService(8787, home); });
    const status = await waitFor("the installed service to answer /api/reddit/status",
      async () => { const answer = await api("/api/reddit/status", { timeoutMs: 1000 }); return answer.status === 200 && answer; },
      { timeoutMs: 60_000, intervalMs: 250 }).catch((error) => { throw new Error(`${error.message}\ntidora's output:\n${app.output()}`); });
    assert.equal(typeof status.json.connected, "boolean");

    const listener = execFileSync("lsof", ["-t", "-iTCP:8787", "-sTCP:LISTEN"], { encoding: "utf8" }).trim().split("\n")[0];
    assert.equal(readlinkSync(`/proc/${listener}/exe`), "/usr/bin/tidora-node", "the installed service answers");

    const window = await findWindow("Tidora");
    await screenshotScreen("package-main-window");
    await pressKeys(window, "ctrl+w");
    const ended = await Promise.race([app.exited, new Promise((resolve) => setTimeout(() => resolve(null), 15_000))]);
    assert.ok(ended, "tidora ended after its main window was closed with Ctrl+W");
    await waitFor("the service to stop", async () => !existsSync(`/proc/${listener}`) && !(await portInUse(8787)), { timeoutMs: 10_000 });
  });
});
