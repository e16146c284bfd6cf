// Benchmark: how close the page's "time left" comes to the time the rest of a run then takes. A
// replace + delete run through the real service and the run ledger against the sandbox at a
// scaled Reddit budget (100 requests every 10 s, Reddit's 1000 every 600 s sped up 6 times), once
// with answers at once (the budget decides the pace) and once with answers after 150 ms (the
// answers decide). Every 15 items the estimate is taken as the page takes it: the pace measured so
// far and the window the service last heard from Reddit (/api/reddit/status); at the end each
// estimate is set against the time the run still took. Prints the largest and the median error.
//
//   node bench/ui/time-left-bench.mjs            (after scripts/build; port 8787 must be free)

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleUiModule, importBundle } from "../lib/bundle-ui-module.mjs";
import { api, waitFor } from "../../tests/e2e/lib/http.mjs";
import { startSandbox } from "../../tests/e2e/lib/sandbox.mjs";
import { startService } from "../../tests/e2e/lib/service.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const windowMs = 10_000;
const runItems = 150;
const sampleEvery = 15;
// Estimates when less than this is left are not judged: a second's jitter is most of it.
const judgedFromMs = 3_000;

const bundle = await bundleUiModule({ entry: join(here, "../../ui/views/run-display/time-left.ts"), name: "TimeLeft" });
const { timeLeftMs } = await importBundle(bundle.files.es);
await bundle.cleanup();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function signIn(sandbox, service) {
  const opened = await api("/api/local-browser/reddit/open-login", { method: "POST", body: {} });
  if (opened.status !== 200) throw new Error(`the sign-in did not start: ${opened.text}`);
  const url = new URL(await waitFor("the sign-in address", () => service.openedUrls()[0]));
  const form = new URLSearchParams(url.searchParams);
  form.set("answer", "allow");
  const consent = await fetch(`${sandbox.base}/api/v1/authorize`, { method: "POST", body: form, redirect: "manual" });
  const back = consent.headers.get("location");
  if (!back) throw new Error(`the sandbox's consent page did not redirect (${consent.status})`);
  await fetch(back, { redirect: "manual" });
  await waitFor("the account", async () => (await api("/api/reddit/status")).json?.connected === true);
}

/** One run of `runItems` comments; the estimates against what the rest of the run then took. */
async function measure(delayMs) {
  const temp = mkdtempSync(join(tmpdir(), "tidora-time-left-"));
  const sandbox = await startSandbox(["--items", "600", "--budget", "100", "--window", String(windowMs / 1000)]);
  const service = await startService({ sandboxBase: sandbox.base, tempDir: temp });
  try {
    await signIn(sandbox, service);
    const loaded = await api("/api/reddit/items?limit=100&pages=10&type=all", { timeoutMs: 120_000 });
    const items = loaded.json.items
      .filter((item) => item.type === "comment" && item.body !== "[deleted]" && item.body !== "[removed]")
      .slice(0, runItems);
    if (items.length < runItems) throw new Error(`only ${items.length} comments to run over`);
    const job = {
      id: `job-time-left-${delayMs}`, action: "editDelete", dryRun: false, archiveFirst: false,
      replacementText: "Removed by Tidora.", filters: { service: "reddit", accountId: items[0].accountId },
    };
    const registered = await api("/api/ledger/runs", { method: "POST", body: { job, items }, timeoutMs: 30_000 });
    const { run, driver } = registered.json;
    await sandbox.faults({ delayMs });
    const samples = [];
    const started = performance.now();
    for (let position = 0; position < items.length; position += 1) {
      if (position > 0 && position % sampleEvery === 0) {
        const now = performance.now();
        const limit = (await api("/api/reddit/status")).json.rateLimit;
        const window = limit
          ? { remaining: limit.remaining, used: limit.used, resetInMs: Date.parse(limit.resetAt) - Date.now(), windowMs }
          : undefined;
        const pace = position / ((now - started) / 1000);
        samples.push({ at: now, estimate: timeLeftMs(items.length - position, pace, "editDelete", window) });
      }
      for (const what of ["edit", "delete"]) {
        const body = what === "edit" ? { driver, text: job.replacementText } : { driver };
        const step = await api(`/api/ledger/runs/${run.runId}/items/${position}/${what}`, { method: "POST", body, timeoutMs: 60_000 });
        if (step.status !== 200) throw new Error(`${what} of item ${position} answered ${step.status}: ${step.text}`);
      }
    }
    const ended = performance.now();
    const errors = samples
      .filter((sample) => ended - sample.at >= judgedFromMs)
      .map((sample) => (Math.abs(sample.estimate - (ended - sample.at)) / (ended - sample.at)) * 100);
    return { errors, tookMs: ended - started };
  } finally {
    await service.stop();
    await sandbox.stop();
    rmSync(temp, { recursive: true, force: true });
  }
}

const all = [];
for (const [name, delayMs] of [["budget", 0], ["answers", 150]]) {
  const { errors, tookMs } = await measure(delayMs);
  all.push(...errors);
  console.log(`time_left_error_max_${name} ${Math.max(...errors).toFixed(1)} %`);
  console.log(`time_left_run_${name} ${(tookMs / 1000).toFixed(1)} s`);
}
console.log(`time_left_error_max ${Math.max(...all).toFixed(1)} %`);
console.log(`time_left_error_median ${median(all).toFixed(1)} %`);
