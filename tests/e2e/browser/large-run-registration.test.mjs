// A 100,000-item live run registered the way the page registers one (its own code, bundled as the
// page's build bundles it) against the real service, then started: no request grows with the run,
// and the run's first and last items take their steps.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { bundleUiModule, importBundle } from "../../../bench/lib/bundle-ui-module.mjs";
import { requireFreePorts } from "../lib/http.mjs";
import { missingPieces, root } from "../lib/paths.mjs";
import { startService } from "../lib/service.mjs";

const missing = missingPieces("service", "serviceEntry");
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const items = 100_000;

describe("a run of 100,000 items", { skip }, () => {
  let service, bundle, tempDir;
  const bodies = [];
  before(async () => {
    await requireFreePorts(8787);
    tempDir = mkdtempSync(join(tmpdir(), "tidora-e2e-"));
    service = await startService({ sandboxBase: "http://127.0.0.1:9", tempDir });
    bundle = await bundleUiModule({ entry: join(root, "ui/engine/api-client/ledger-endpoints.ts"), name: "ledger" });
    // The page's requests as a browser sends them: with its origin, which Node does not add.
    const fetchInPage = globalThis.fetch;
    globalThis.fetch = (url, init = {}) => {
      if (typeof init.body === "string") bodies.push(init.body.length);
      const headers = new Headers(init.headers);
      headers.set("Origin", "http://127.0.0.1:5173");
      return fetchInPage(url, { ...init, headers });
    };
  });
  after(async () => {
    await service?.stop();
    await bundle?.cleanup();
    if (tempDir) rmSync(tempDir, { recursive: true, force: true });
  });

  test("registers in pieces and starts", async () => {
    const ledger = await importBundle(bundle.files.es);
    const accountId = "reddit-live:tidora_sample";
    const body = "A comment of ordinary length, the kind a person writes in a thread. ".repeat(8);
    const run = Array.from({ length: items }, (_, i) => ({
      id: `t1_${i.toString(36)}`, remoteId: `t1_${i.toString(36)}`, service: "reddit", accountId, type: "comment",
      body, location: "r/test", createdAt: "2026-01-02T03:04:05.000Z", raw: { permalink: `/r/test/comments/x/y/${i}` },
    }));
    const job = {
      id: "job-large", action: "delete", dryRun: false, archiveFirst: false, replacementText: "Removed by Tidora.",
      filters: { service: "reddit", accountId, contentType: "all", from: "", to: "" },
    };
    const whole = JSON.stringify({ job, items: run }).length;
    const driven = await ledger.registerRun(job, run);
    assert.equal(driven.run.total, items);
    assert.equal(driven.run.counts.waiting, items);
    assert.ok(whole > 64 * 1024 * 1024, `the run as one request would be over the 64 MB limit (${whole} characters)`);
    assert.ok(Math.max(...bodies) <= 5 * 1024 * 1024, `no request grew with the run (largest ${Math.max(...bodies)})`);

    // Started: the first and the last item take their steps, in run order as registered.
    for (const position of [0, items - 1]) {
      await ledger.recordOutcome(driven.run.runId, position, driven.driver, "deleted", "", false, 10);
    }
    const page = await ledger.runItems(driven.run.runId, "all", items - 1, 1);
    assert.equal(page.items[0].itemId, run[items - 1].remoteId);
    assert.equal(page.items[0].state, "deleted");
    const open = await ledger.unfinishedRun();
    assert.equal(open.runId, driven.run.runId);
    assert.equal(open.done, 2);
  });
});
