// Benchmark: a preview of the whole loaded history in the built page (ui/dist), headless Chromium,
// at 10,000 and 50,000 items:
// - preview_longest_task: the longest stretch in which the page's main thread ran no task of its
//   own, from the press of "Preview selected items" to "Preview ready." (a probe posts itself a
//   message again and again and keeps the longest gap between two of them; a gap is whatever the
//   page did meanwhile: script, style, layout, paint);
// - preview_duration: the press to "Preview ready.";
// - preview_progress_paints: how many different counts the status box showed on the way (a
//   preview that never yields paints none between its start and its end).
// Prints NAME VALUE UNIT lines; TIDORA_BENCH_PROFILE=1 also prints the gaps over 20 ms and the
// hottest functions on standard error; TIDORA_BENCH_CPU_SLOWDOWN=N runs the page on a CPU N times
// slower (Chromium's throttling), to find what a slower engine would run in one stretch.
//
//   node bench/ui/preview-bench.mjs            (after scripts/build)

import { apiBase, launchChromium, makeItems, servePage, topFunctions } from "../lib/page-fixture.mjs";

const profiling = process.env.TIDORA_BENCH_PROFILE === "1";
const slowdown = Number(process.env.TIDORA_BENCH_CPU_SLOWDOWN ?? 1);
const sizes = (process.env.TIDORA_BENCH_PREVIEW_SIZES ?? "10000,50000").split(",").map(Number);

// In the page: the gap probe and a watch on the status box's count.
function installProbe() {
  const probe = { longest: 0, last: performance.now(), running: true, counts: new Set(), done: false, gaps: [] };
  globalThis.__preview = probe;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    probe.longest = Math.max(probe.longest, now - probe.last);
    const count = document.querySelector(".run-status-count")?.textContent;
    if (now - probe.last > 20) probe.gaps.push(`${(now - probe.last).toFixed(0)} ms at ${(now - probe.began).toFixed(0)} ms, ${count} ${document.querySelector(".run-status-message")?.textContent}`);
    probe.last = now;
    if (count) probe.counts.add(count);
    if (document.querySelector(".run-status-message")?.textContent === "Preview ready.") probe.done = true;
    if (probe.running && !probe.done) channel.port2.postMessage(0);
    else probe.ended = now;
  };
  probe.began = performance.now();
  channel.port2.postMessage(0);
}

async function measure(browser, count) {
  const items = makeItems(count, { realLength: true });
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  try {
    await servePage(page, items);
    await page.goto(`${apiBase}/`);
    // The count may separate thousands ("10,000 items").
    await page.waitForFunction((expected) => (document.querySelector(".count-label")?.textContent ?? "").replace(/,/g, "").startsWith(`${expected} item`), count, { timeout: 180_000, polling: 200 });
    const button = page.getByRole("button", { name: "Preview selected items" });
    await button.waitFor({ timeout: 60_000 });
    const cdp = await page.context().newCDPSession(page);
    // A slower CPU (e.g. 3 for three times slower) shows where a slower engine's long tasks are.
    if (slowdown > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
    if (profiling) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    await page.evaluate(installProbe);
    await button.click();
    await page.waitForFunction(() => globalThis.__preview.done, null, { timeout: 600_000, polling: 250 });
    if (profiling) console.error((await page.evaluate(() => globalThis.__preview.gaps)).join("\n"));
    if (profiling) console.error(`preview, ${count} items:\n${topFunctions((await cdp.send("Profiler.stop")).profile).join("\n")}`);
    const result = await page.evaluate(() => {
      const probe = globalThis.__preview;
      return { longest: probe.longest, duration: probe.ended - probe.began, paints: probe.counts.size, gaps: probe.gaps };
    });
    if (process.env.TIDORA_BENCH_SCREENSHOT) await page.screenshot({ path: `${process.env.TIDORA_BENCH_SCREENSHOT}-${count}.png` });
    return result;
  } finally {
    await page.close();
  }
}

const browser = await launchChromium();
try {
  for (const count of sizes) {
    const label = count >= 1000 ? `${count / 1000}k` : String(count);
    const result = await measure(browser, count);
    console.log(`preview_longest_task_${label} ${result.longest.toFixed(1)} ms`);
    console.log(`preview_duration_${label} ${(result.duration / 1000).toFixed(2)} s`);
    console.log(`preview_progress_paints_${label} ${result.paints} count`);
  }
} finally {
  await browser.close();
}
