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

import { apiBase, launchChromium, makeItems, median, servePage, topFunctions } from "../lib/page-fixture.mjs";

const profiling = process.env.TIDORA_BENCH_PROFILE === "1";
// Sizes, each with short bodies, or with ":real" bodies of the lengths people write.
const sizes = (process.env.TIDORA_BENCH_PAGE_SIZES ?? "10000,100000,100000:real").split(",");
const keystrokes = 24;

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
    if (!label || !(label.textContent ?? "").replace(/,/g, "").startsWith(`${expected} item`)) return false;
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

async function heapBytes(cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  return (await cdp.send("Runtime.getHeapUsage")).usedSize;
}

async function measure(browser, count, realLength) {
  const items = makeItems(count, { realLength });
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
    return { firstRenderMs: firstRender.ms, keyFirstMs: times[0], keyMedianMs: median(times), keyWorstMs: Math.max(...times), heapGrowthMb: (after - before) / 1e6, lastHalfGrowthMb: (after - halfway) / 1e6 };
  } finally {
    await page.close();
  }
}

const browser = await launchChromium();
try {
  for (const size of sizes) {
    const [countText, kind] = size.split(":");
    const count = Number(countText);
    const realLength = kind === "real";
    const label = `${count >= 1000 ? `${count / 1000}k` : String(count)}${realLength ? "_real" : ""}`;
    await measure(browser, count, realLength); // warm-up: the first page of a browser pays for compiling
    const result = await measure(browser, count, realLength);
    console.log(`page_first_render_${label}_ms ${result.firstRenderMs.toFixed(1)} ms`);
    console.log(`page_keystroke_to_paint_${label}_median ${result.keyMedianMs.toFixed(2)} ms`);
    console.log(`page_keystroke_to_paint_${label}_first ${result.keyFirstMs.toFixed(2)} ms`);
    console.log(`page_keystroke_to_paint_${label}_worst ${result.keyWorstMs.toFixed(2)} ms`);
    console.log(`page_heap_growth_24_keys_${label} ${result.heapGrowthMb.toFixed(2)} MB`);
    console.log(`page_heap_growth_last_12_keys_${label} ${result.lastHalfGrowthMb.toFixed(2)} MB`);
  }
} finally {
  await browser.close();
}
