// Benchmark: writing the paused-run record after every item of a 2,000-item run. The measured code
// (paused-run-bench.ts) is bundled with Vite and run twice: under Node with an in-memory storage,
// which shows the cost of building and serialising the record, and in Chromium against the
// browser's real local storage, which adds the cost of storing it. Prints NAME VALUE UNIT lines.
//
//   node bench/ui/paused-run-bench.mjs

import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { bundleUiModule, importBundle, requireFromUi } from "../lib/bundle-ui-module.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.TIDORA_CHROMIUM ?? "/usr/bin/chromium";
const itemCount = Number(process.env.TIDORA_BENCH_ITEMS ?? 2000);

function summarise(label, result) {
  const times = [...result.perItemMs].sort((a, b) => a - b);
  const mean = times.reduce((sum, time) => sum + time, 0) / times.length;
  const p95 = times[Math.floor(times.length * 0.95)];
  const last = result.perItemMs.slice(-100).reduce((sum, time) => sum + time, 0) / 100;
  console.log(`paused_run_write_${label}_mean_per_item ${mean.toFixed(3)} ms`);
  console.log(`paused_run_write_${label}_p95_per_item ${p95.toFixed(3)} ms`);
  console.log(`paused_run_write_${label}_last_100_items_mean ${last.toFixed(3)} ms`);
  console.log(`paused_run_write_${label}_record_size ${(result.lastRecordChars / 1e6).toFixed(2)} Mchars`);
  console.log(`paused_run_write_${label}_failed_writes ${result.failedWrites} writes`);
}

/** A Map-backed storage: keeps the text, as a webview's storage does, without its cost of storing. */
class MemoryStorage {
  #values = new Map();
  get length() { return this.#values.size; }
  clear() { this.#values.clear(); }
  getItem(key) { return this.#values.get(key) ?? null; }
  key(index) { return [...this.#values.keys()][index] ?? null; }
  removeItem(key) { this.#values.delete(key); }
  setItem(key, value) { this.#values.set(key, String(value)); }
}

const bundle = await bundleUiModule({
  entry: join(here, "paused-run-bench.ts"),
  name: "TidoraPausedRunBench",
  formats: ["es", "iife"],
  prefix: "tidora-paused-run-bench-",
});
try {
  const bench = await importBundle(bundle.files.es);
  await bench.benchPausedRunWrites(new MemoryStorage(), 200); // warm-up
  summarise("node", await bench.benchPausedRunWrites(new MemoryStorage(), itemCount));

  if (!existsSync(chromiumPath)) {
    console.log(`# Chromium not found at ${chromiumPath}; the browser figures are skipped.`);
  } else {
    const script = await readFile(bundle.files.iife, "utf8");
    const server = createServer((request, response) => {
      if (request.url === "/bench.js") {
        response.writeHead(200, { "Content-Type": "text/javascript" });
        response.end(script);
        return;
      }
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end('<!doctype html><title>bench</title><script src="/bench.js"></script>');
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    const { chromium } = requireFromUi("playwright-core");
    const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
    try {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/`);
      await page.evaluate(() => globalThis.TidoraPausedRunBench.benchPausedRunWrites(localStorage, 200));
      const result = await page.evaluate(
        (count) => globalThis.TidoraPausedRunBench.benchPausedRunWrites(localStorage, count),
        itemCount,
      );
      summarise("chromium", result);
    } finally {
      await browser.close();
      server.close();
    }
  }
} finally {
  await bundle.cleanup();
}
