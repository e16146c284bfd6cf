// Benchmark: the run ledger as the page meets it, in headless Chromium against the real service
// (on 127.0.0.1:8787, the page's own address for it) with a 100,000-item run in its ledger:
// - the resume offer: from the built page's start (navigation) to "Paused with N items left.";
// - the local storage the page holds then (a pointer at most, whatever the run's size);
// - the ledger's work per item in the page (the copy committed, then the outcome recorded, through
//   the connector wrapper a live run uses), for the first and the last 500 items in turn: the page's
//   own cost (its main thread's busy time per item) and the wall time per item, which adds the
//   trips to the service and back.
// Prints NAME VALUE UNIT lines.
//
//   node bench/ui/ledger-page-bench.mjs            (after scripts/build)

import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { spawn } from "node:child_process";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleUiModule, importBundle, requireFromUi, uiDir } from "../lib/bundle-ui-module.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "../..");
const stage = process.env.TIDORA_STAGE ?? join(root, "build/stage");
const chromiumPath = process.env.TIDORA_CHROMIUM ?? "/usr/bin/chromium";
const dist = join(uiDir, "dist");
const apiBase = "http://127.0.0.1:8787";
const runItems = 100_000;
const sample = 500;
const contentTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".json": "application/json" };

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

for (const [what, path] of [["Chromium", chromiumPath], ["the staged service", join(stage, "bin/tidora-node")], ["the built page", join(dist, "index.html")]]) {
  if (!existsSync(path)) {
    console.error(`${what} is missing (${path}); build first.`);
    process.exit(1);
  }
}

const bundle = await bundleUiModule({ entry: join(here, "ledger-page-bench.ts"), name: "TidoraLedgerBench", formats: ["es", "iife"], prefix: "tidora-ledger-bench-" });
const benchScript = await readFile(bundle.files.iife, "utf8");
const { sampleItems } = await importBundle(bundle.files.es);

// The built page and the bench's own page, from one origin the service lets in.
const web = createServer(async (request, response) => {
  const path = new URL(request.url, "http://x").pathname;
  if (path === "/bench.js") return response.writeHead(200, { "Content-Type": "text/javascript" }).end(benchScript);
  if (path === "/bench.html") return response.writeHead(200, { "Content-Type": "text/html" }).end('<!doctype html><script src="/bench.js"></script>');
  const file = normalize(join(dist, path === "/" ? "index.html" : path));
  if (!file.startsWith(dist) || !existsSync(file)) return response.writeHead(404).end();
  response.writeHead(200, { "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream" }).end(await readFile(file));
});
await new Promise((done) => web.listen(0, "127.0.0.1", done));
const webOrigin = `http://127.0.0.1:${web.address().port}`;

const dataDir = mkdtempSync(join(tmpdir(), "tidora-ledger-bench-"));
const service = spawn(join(stage, "bin/tidora-node"), [join(stage, "lib/tidora/resources/tidora-api/server/index.mjs")], {
  cwd: dataDir,
  env: { ...process.env, TIDORA_API_PORT: "8787", TIDORA_WEB_ORIGIN: webOrigin, TIDORA_SECRET_STORE: "memory", TIDORA_OPEN_BROWSER: "none", XDG_DATA_HOME: dataDir },
  stdio: ["ignore", "pipe", "pipe"],
});
let serviceOutput = "";
service.stdout.on("data", (chunk) => { serviceOutput += chunk; });
service.stderr.on("data", (chunk) => { serviceOutput += chunk; });
const call = async (method, path, body) => {
  const response = await fetch(`${apiBase}${path}`, {
    method, headers: { Origin: webOrigin, ...(body ? { "Content-Type": "application/json" } : {}) }, body,
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${text.slice(0, 300)}`);
  return JSON.parse(text);
};

let browser;
try {
  for (let tries = 0; !/listening/i.test(serviceOutput); tries += 1) {
    if (tries > 600 || service.exitCode !== null) throw new Error(`the service did not start:\n${serviceOutput}`);
    await new Promise((done) => setTimeout(done, 50));
  }
  // A paused 100,000-item replace + delete with copies, as a page leaves it.
  const items = sampleItems(runItems).map((item) => ({ ...item, accountId: "reddit-live:tidora_sample" }));
  const job = {
    id: "job-bench", action: "editDelete", dryRun: false, archiveFirst: true, replacementText: "Removed by Tidora.",
    filters: { service: "reddit", accountId: "reddit-live:tidora_sample", contentType: "all", from: "", to: "", keyword: "", locationIncludes: "" },
  };
  const registered = await call("POST", "/api/ledger/runs", JSON.stringify({ job, items }));
  const runId = registered.run.runId;
  await call("POST", `/api/ledger/runs/${runId}/pause`, JSON.stringify({ driver: registered.driver, activeMs: 1000 }));

  const { chromium } = requireFromUi("playwright-core");
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  // The moment the offer first shows, on the page's own clock (zero at its navigation).
  await context.addInitScript(() => {
    const seen = () => /Paused with [\d,]+ items left\./.test(document.body?.innerText ?? "");
    new MutationObserver(() => {
      if (globalThis.__offeredAt === undefined && seen()) globalThis.__offeredAt = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  const offers = [];
  let storageChars = 0;
  for (let round = 0; round < 5; round += 1) {
    const page = await context.newPage();
    await page.goto(webOrigin);
    await page.waitForFunction(() => globalThis.__offeredAt !== undefined, null, { timeout: 60_000 });
    offers.push(await page.evaluate(() => globalThis.__offeredAt));
    storageChars = Math.max(storageChars, await page.evaluate(() => {
      let used = 0;
      for (let i = 0; i < localStorage.length; i += 1) used += localStorage.key(i).length + (localStorage.getItem(localStorage.key(i)) ?? "").length;
      return used;
    }));
    await page.close();
  }

  // The ledger's work per item, in blocks of the first and the last items taken in turn, so both
  // see the same machine. Wall time per item includes the answers' trips to the service; the
  // page's own cost is its main thread's busy time (Chromium's TaskDuration) over the block.
  const page = await context.newPage();
  await page.goto(`${webOrigin}/bench.html`);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const busySeconds = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  await page.evaluate((runId) => globalThis.TidoraLedgerBench.claimForBench(runId), runId);
  const block = 50;
  const wall = { first: [], last: [] };
  const busy = { first: 0, last: 0 };
  for (let at = 0; at < sample; at += block) {
    for (const [which, from] of [["first", at], ["last", runItems - sample + at]]) {
      const before = await busySeconds();
      const times = await page.evaluate(
        ({ items, from }) => globalThis.TidoraLedgerBench.runLedgerBlock(items, from),
        { items: items.slice(from, from + block), from },
      );
      busy[which] += (await busySeconds()) - before;
      wall[which].push(...times);
    }
  }
  const result = wall;
  const trips = await page.evaluate(() => globalThis.TidoraLedgerBench.benchRoundTrips(200));
  console.log(`ledger_page_request_round_trip_median ${median(trips).toFixed(3)} ms`);
  console.log(`ledger_page_resume_offered_100k_ms ${median(offers).toFixed(1)} ms`);
  console.log(`ledger_page_local_storage_100k ${storageChars * 2} B`);
  console.log(`ledger_page_item_busy_first ${((busy.first * 1000) / sample).toFixed(3)} ms`);
  console.log(`ledger_page_item_busy_100k ${((busy.last * 1000) / sample).toFixed(3)} ms`);
  console.log(`ledger_page_item_busy_flat_ratio ${(busy.last / busy.first).toFixed(2)} ratio`);
  console.log(`ledger_page_item_wall_first_median ${median(result.first).toFixed(3)} ms`);
  console.log(`ledger_page_item_wall_100k_median ${median(result.last).toFixed(3)} ms`);
} finally {
  await browser?.close();
  service.kill("SIGTERM");
  web.close();
  await bundle.cleanup();
  rmSync(dataDir, { recursive: true, force: true });
}
