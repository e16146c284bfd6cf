// Everything one browser test file needs, started fresh and stopped again after the file, even when a
// test fails: the Reddit sandbox, the real service on 8787, the built UI on 5173 and Chromium.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import { launchBrowser } from "./browser.mjs";
import { requireFreePorts } from "./http.mjs";
import { missingPieces } from "./paths.mjs";
import { startSandbox } from "./sandbox.mjs";
import { startService } from "./service.mjs";
import { startStaticServer } from "./static-server.mjs";

// A small sample history keeps loads quick; a generous rate budget keeps the service's pacing from
// dominating the run time while still sending the rate-limit headers it paces by.
export const sandboxFlags = ["--items", "160", "--budget", "1000", "--window", "60"];

/** The same flags with a larger history, for files whose cases each need items of their own. */
export const sandboxFlagsWithItems = (items) =>
  sandboxFlags.map((flag, i, all) => (all[i - 1] === "--items" ? String(items) : flag));

/** What the browser layer cannot run without; empty when everything is built. */
export function browserStackMissing() {
  return missingPieces("sandbox", "service", "serviceEntry", "ui");
}

/**
 * Registers before/after hooks for the file and returns an object whose fields (sandbox, service,
 * browser, context, tempDir) are filled once the stack is up.
 */
export function useBrowserStack({ flags = sandboxFlags, serviceEnv = {} } = {}) {
  const stack = {};
  const stops = [];
  before(async () => {
    await requireFreePorts(8787, 5173);
    stack.tempDir = mkdtempSync(join(tmpdir(), "tidora-e2e-"));
    stops.push(() => rmSync(stack.tempDir, { recursive: true, force: true }));
    stack.sandbox = await startSandbox(flags);
    stops.push(() => stack.sandbox.stop());
    stack.service = await startService({ sandboxBase: stack.sandbox.base, tempDir: stack.tempDir, env: serviceEnv });
    stops.push(() => stack.service?.stop());
    stack.web = await startStaticServer();
    stops.push(() => stack.web.stop());
    stack.browser = await launchBrowser();
    stops.push(() => stack.browser.close());
    stack.context = await stack.browser.newContext({ viewport: { width: 1440, height: 1000 }, timezoneId: "UTC" });
    // Quitting and starting Tidora again: a new service over the same data folder and sandbox.
    stack.restartService = async () => {
      await stack.service?.stop();
      stack.service = await startService({ sandboxBase: stack.sandbox.base, tempDir: stack.tempDir, env: serviceEnv });
    };
  });
  after(async () => {
    for (const stop of stops.reverse()) {
      try { await stop(); } catch (error) { console.error(`# cleanup: ${error.message}`); }
    }
  });
  return stack;
}
