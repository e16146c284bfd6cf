// A long live run must leave Chromium's renderer flat: every answer the page does not read would
// keep a shared-memory region in the renderer for as long as the page lives, until its requests
// fail. A replace + delete over about 1,500 comments (some 3,000 change steps, plus their saved
// copies) through the real service and sandbox; the renderer's mapped shared memory is read from
// /proc after the first 150 items and at the end, and may grow by no more than a few KiB per item
// (left unread, each answer kept a region: megabytes per item).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { descendants } from "../lib/process-tree.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { actionCard, choose, openApp, section, setToggle, signInThroughBrowser, startConfirmedRun, waitForDone, watchForText } from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

/** KiB of shared memory mapped by the renderer processes of this test's own browser. */
function rendererSharedKib() {
  let kib = 0;
  for (const pid of descendants(process.pid)) {
    let maps;
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) continue;
      maps = readFileSync(`/proc/${pid}/maps`, "utf8");
    } catch {
      continue;
    }
    for (const line of maps.split("\n")) {
      if (!/memfd:|\/dev\/shm\//.test(line)) continue;
      const [from, to] = line.split(" ")[0].split("-").map((hex) => parseInt(hex, 16));
      kib += (to - from) / 1024;
    }
  }
  return kib;
}

describe("the renderer over a long run", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({ flags: ["--items", "2000", "--budget", "100000", "--window", "60"] });

  test("holds no more shared memory per item than a few KiB", { timeout: 900_000 }, async () => {
    const page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    await section(page, "Clean Up");
    await choose(page, "What to include", "Comments");
    await actionCard(page, "Replace + delete").click();
    await setToggle(page, "Save a copy first", true);
    await setToggle(page, "Preview before changing anything", false);
    const total = Number(/for (\d+) matching items/.exec(await page.getByText(/for \d+ matching items immediately/).textContent())?.[1]);
    assert.ok(total >= 1200, `a long run: ${total} comments`);
    const finished = await watchForText(page, "Cleanup finished.");
    await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");

    await waitForDone(page, 150, 120_000);
    const early = { kib: rendererSharedKib(), done: 150 };
    assert.ok(early.kib > 0, "the renderer's shared memory can be read");
    await finished();
    const late = { kib: rendererSharedKib(), done: total };
    const perItem = (late.kib - early.kib) / (late.done - early.done);
    console.log(`# renderer shared memory: ${early.kib.toFixed(0)} KiB after ${early.done} items, ${late.kib.toFixed(0)} KiB after ${late.done}; ${perItem.toFixed(2)} KiB per item`);
    // Answers left unread grew it by megabytes per item here (one region each, kept for good); read
    // or cancelled, the mapping wanders by a few KiB per item as regions are reused.
    assert.ok(perItem < 32, `the renderer's shared memory grew ${perItem.toFixed(1)} KiB per item`);
  });
});
