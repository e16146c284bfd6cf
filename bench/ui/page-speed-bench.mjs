// Benchmark: the built page (ui/dist) in headless Chromium with 10,000 and 100,000 loaded items:
// - the first Clean Up render: from the arrival of the history's last part to the paint that shows
//   the whole count;
// - keystrokes in the keyword field: from the key event to the next paint, median;
// - the heap after 24 keystrokes, against before them and against after the first 12 (each after a
//   full collection): the first keystrokes make the lower-cased search texts once, later ones must
//   keep nothing.
// The page is served, and the local API answered, by request interception at the service's address,
// so nothing listens on a port. Chromium's frame-rate limit is off, so a figure is the page's own
// work up to the paint rather than also the wait for the display's next refresh.
// Prints NAME VALUE UNIT lines. With TIDORA_BENCH_PROFILE=1 it also prints, on standard error, the
// functions that took the most time during the first render and during the keystrokes (build an
// unminified page for readable names and point TIDORA_BENCH_DIST at it).
//
//   node bench/ui/page-speed-bench.mjs            (after scripts/build)

import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { requireFromUi, uiDir } from "../lib/bundle-ui-module.mjs";

const chromiumPath = process.env.TIDORA_CHROMIUM ?? "/usr/bin/chromium";
const dist = process.env.TIDORA_BENCH_DIST ?? join(uiDir, "dist");
const profiling = process.env.TIDORA_BENCH_PROFILE === "1";
const apiBase = "http://127.0.0.1:8787";
const account = "tidora_sample";
const sizes = (process.env.TIDORA_BENCH_PAGE_SIZES ?? "10000,100000").split(",").map(Number);
const keystrokes = 24;

// A deterministic history of posts and comments over three years, bodies of a sentence or three.
function makeItems(count) {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const words = ["phone", "privacy", "old", "number", "address", "work", "game", "photo", "link", "please", "thanks", "city",
    "garden", "bicycle", "recipe", "weather", "music", "travel", "coffee", "winter"];
  const end = Date.UTC(2026, 11, 1);
  const span = 3 * 365 * 24 * 3600 * 1000;
  const items = [];
  for (let index = 0; index < count; index += 1) {
    const post = random() < 0.27;
    const id = `${post ? "t3" : "t1"}_${index.toString(36)}`;
    const body = Array.from({ length: 10 + Math.floor(random() * 40) }, () => words[Math.floor(random() * words.length)]).join(" ");
    const sub = words[Math.floor(random() * words.length)];
    items.push({
      id, remoteId: id, service: "reddit", accountId: `reddit-live:${account}`,
      type: post ? "post" : "comment", body, location: `r/${sub}`,
      createdAt: new Date(end - Math.floor(random() * span)).toISOString(),
      ...(post ? { title: `About my ${words[index % words.length]}` } : {}),
      score: Math.floor(random() * 100),
      raw: { permalink: `/r/${sub}/comments/${index.toString(36)}/`, is_self: true },
    });
  }
  return items;
}

const serviceAccount = {
  id: `reddit-live:${account}`, service: "reddit", username: account, displayName: `u/${account}`,
  status: "connected", archivedCount: 0, deletedCount: 0,
};

// The service's history load read in parts: the load's own answer carries the counts, and each
// part up to 2,000 items from a position on.
const partSize = 2000;
function historyAnswer(url, items) {
  if (url.pathname === "/api/reddit/items") {
    return { account: serviceAccount, accountId: serviceAccount.id, username: account, count: items.length, capReached: false };
  }
  const from = Number(url.searchParams.get("from") ?? 0);
  const next = Math.min(items.length, from + partSize);
  return { items: items.slice(from, next), next, loaded: items.length, pages: Math.ceil(next / 100), done: next >= items.length };
}

function apiAnswer(path) {
  switch (path) {
    case "/api/reddit/config": return { configured: true, loginReady: true, sandbox: true, tokenStorage: "memory" };
    case "/api/reddit/status": return { connected: true, configured: true, username: account, account: serviceAccount };
    case "/api/local-browser/status": return { available: false };
    case "/api/archive": return { records: [] };
    case "/api/job-logs": return { logs: [] };
    default: return {};
  }
}

const contentTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8" };

async function servePage(page, items) {
  await page.route(`${apiBase}/**`, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname.startsWith("/api/")) {
      const history = url.pathname === "/api/reddit/items" || url.pathname.startsWith("/api/reddit/history-loads/");
      const answer = history ? historyAnswer(url, items) : apiAnswer(url.pathname);
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer) });
      return;
    }
    const file = normalize(join(dist, url.pathname === "/" ? "index.html" : url.pathname));
    if (!file.startsWith(dist) || !existsSync(file)) {
      await route.fulfill({ status: 404, body: "not found" });
      return;
    }
    await route.fulfill({ status: 200, contentType: contentTypes[extname(file)] ?? "application/octet-stream", body: await readFile(file) });
  });
}

// In the page, before its own script: times each key event to the paint after it, and the history
// answer's arrival to the paint that first shows a count.
function installProbes(expected) {
  globalThis.__bench = { keys: [], firstRender: undefined };
  const afterNextPaint = (done) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(0);
  });
  document.addEventListener("keydown", (event) => {
    const began = event.timeStamp;
    afterNextPaint((painted) => globalThis.__bench.keys.push(painted - began));
  }, true);
  const watchCount = () => {
    const label = document.querySelector(".count-label");
    if (!label || !(label.textContent ?? "").startsWith(`${expected} item`)) return false;
    const shown = label.textContent;
    afterNextPaint((painted) => {
      // The history has arrived when the last of its answers has.
      const arrived = Math.max(...performance.getEntriesByType("resource")
        .filter((e) => e.name.includes("/api/reddit/items") || e.name.includes("/api/reddit/history-loads/"))
        .map((e) => e.responseEnd));
      globalThis.__bench.firstRender = { ms: painted - arrived, shown };
    });
    return true;
  };
  new MutationObserver((_, observer) => {
    if (watchCount()) observer.disconnect();
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// The functions with the most self time in a CPU profile, as "12.3 ms name file:line" lines.
function topFunctions(profile, count = 15) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const deltas = profile.timeDeltas;
  profile.samples.forEach((id, index) => {
    const frame = byId.get(id).callFrame;
    const key = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (deltas[index] ?? 0) / 1000);
  });
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count).map(([key, ms]) => `${ms.toFixed(1).padStart(8)} ms  ${key}`);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function heapBytes(cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  return (await cdp.send("Runtime.getHeapUsage")).usedSize;
}

async function measure(browser, count) {
  const items = makeItems(count);
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  try {
    await servePage(page, items);
    await page.addInitScript(installProbes, count);
    const cdp = await page.context().newCDPSession(page);
    if (profiling) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    await page.goto(`${apiBase}/`);
    await page.waitForFunction(() => globalThis.__bench.firstRender !== undefined, null, { timeout: 120_000 });
    if (profiling) console.error(`first render, ${count} items:\n${topFunctions((await cdp.send("Profiler.stop")).profile).join("\n")}`);
    const firstRender = await page.evaluate(() => globalThis.__bench.firstRender);
    await page.getByRole("button", { name: "More filters" }).click();
    const keyword = page.locator("#filter-keyword");
    await keyword.click();
    const before = await heapBytes(cdp);
    if (profiling) await cdp.send("Profiler.start");
    if (process.env.TIDORA_BENCH_TRACE) await browser.startTracing(page, { path: process.env.TIDORA_BENCH_TRACE, categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink", "v8"] });
    const text = "phone numbe";
    const keys = [...text, ...Array(text.length).fill("Backspace"), "p", "h"].slice(0, keystrokes);
    await page.evaluate(() => (globalThis.__bench.keys = []));
    let halfway = 0;
    for (const [index, key] of keys.entries()) {
      if (index === keys.length / 2) halfway = await heapBytes(cdp);
      await page.keyboard.press(key);
      await page.waitForFunction((seen) => globalThis.__bench.keys.length >= seen, index + 1);
    }
    const times = await page.evaluate(() => globalThis.__bench.keys);
    if (process.env.TIDORA_BENCH_TRACE) await browser.stopTracing();
    if (profiling) console.error(`${keys.length} keystrokes, ${count} items:\n${topFunctions((await cdp.send("Profiler.stop")).profile).join("\n")}`);
    const after = await heapBytes(cdp);
    const label = await page.locator(".count-label").textContent();
    if (!/^\d/.test(label ?? "")) throw new Error(`the count label reads "${label}" after typing`);
    return { firstRenderMs: firstRender.ms, keyMedianMs: median(times), keyWorstMs: Math.max(...times), heapGrowthMb: (after - before) / 1e6, lastHalfGrowthMb: (after - halfway) / 1e6 };
  } finally {
    await page.close();
  }
}

if (!existsSync(join(dist, "index.html"))) throw new Error("ui/dist is missing: run scripts/build first");
if (!existsSync(chromiumPath)) throw new Error(`Chromium not found at ${chromiumPath}`);
const { chromium } = requireFromUi("playwright-core");
const browser = await chromium.launch({
  executablePath: chromiumPath,
  chromiumSandbox: false,
  args: ["--disable-gpu", "--disable-dev-shm-usage", "--disable-frame-rate-limit", "--disable-gpu-vsync"],
});
try {
  for (const count of sizes) {
    const label = count >= 1000 ? `${count / 1000}k` : String(count);
    await measure(browser, count); // warm-up: the first page of a browser pays for compiling
    const result = await measure(browser, count);
    console.log(`page_first_render_${label}_ms ${result.firstRenderMs.toFixed(1)} ms`);
    console.log(`page_keystroke_to_paint_${label}_median ${result.keyMedianMs.toFixed(2)} ms`);
    console.log(`page_keystroke_to_paint_${label}_worst ${result.keyWorstMs.toFixed(2)} ms`);
    console.log(`page_heap_growth_24_keys_${label} ${result.heapGrowthMb.toFixed(2)} MB`);
    console.log(`page_heap_growth_last_12_keys_${label} ${result.lastHalfGrowthMb.toFixed(2)} MB`);
  }
} finally {
  await browser.close();
}
