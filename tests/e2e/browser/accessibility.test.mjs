// Every screen state, in the light and the dark theme, checked by axe-core: no serious or critical
// violation, and the page's structure (headings, named landmarks, scrolling regions reachable by
// keyboard) kept. Each state is also screenshotted at 960 × 700 and 1280 × 800. Then the keyboard
// journey through a run: focus lands on the next control after Preview, Pause, Resume and Stop, and
// every control a Tab reaches shows a focus ring.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { blocking, checkState, describeViolations, focused } from "../lib/axe.mjs";
import { chooseSmallCommentSet } from "../lib/expectations.mjs";
import { serviceItems, waitFor } from "../lib/http.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  actionCard, composeCommentJob, openApp, runMessage, section, setToggle, signInThroughBrowser, waitForDone, waitForPaused,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

/** Tabs through the page from the top; returns the controls whose focus shows no ring. */
async function controlsWithoutRing(page, limit = 80) {
  await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
  const missingRing = [];
  for (let step = 0; step < limit; step++) {
    await page.keyboard.press("Tab");
    const seen = await page.evaluate(() => {
      let element = document.activeElement;
      if (!element || element === document.body) return null;
      const box = element.getBoundingClientRect();
      // A hidden file input shows its focus on the label that stands for it.
      if (box.width <= 1 || box.height <= 1) element = element.closest("label") ?? element;
      const ringed = (candidate) => {
        const style = getComputedStyle(candidate);
        return (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none";
      };
      // A field inside a framed box (the search field) may ring the box instead.
      const ring = ringed(element) || (element.parentElement !== null && ringed(element.parentElement)
        && element.parentElement.matches(":focus-within"));
      const name = (element.getAttribute("aria-label") ?? element.textContent ?? "").trim().slice(0, 40) || element.tagName;
      return { name, ring, key: `${element.tagName}:${name}` };
    });
    if (!seen) break;
    if (!seen.ring) missingRing.push(seen.name);
  }
  return [...new Set(missingRing)];
}

describe("accessibility of every screen state", { skip }, () => {
  // Enough history for a run large enough to be confirmed by typing its count.
  const stack = skip ? {} : useBrowserStack({ flags: ["--items", "400", "--budget", "1000", "--window", "60"] });
  const found = [];
  let page;
  let usedSubreddit;

  test("signed out: Clean Up, Home, Accounts and the sandbox's consent page", async () => {
    await stack.context.close();
    stack.context = await stack.browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: "UTC" });
    page = await openApp(stack.context);
    await page.getByText("Choose an account before previewing.").first().waitFor();
    await checkState(page, "clean-up-signed-out", found);
    await section(page, "Home");
    await checkState(page, "home-signed-out", found);
    await section(page, "Accounts");
    await page.getByRole("button", { name: "Sign in to Reddit" }).last().waitFor();
    await checkState(page, "accounts-signed-out", found);

    const openedBefore = stack.service.openedUrls().length;
    await page.getByRole("button", { name: "Sign in to Reddit" }).last().click();
    const url = await waitFor("the sign-in address", () => stack.service.openedUrls()[openedBefore]);
    const consent = await stack.context.newPage();
    await consent.goto(url);
    await consent.getByRole("button", { name: "Allow" }).waitFor();
    await checkState(consent, "sandbox-consent", found);
    await consent.getByRole("button", { name: "Allow" }).click();
    await consent.waitForURL((address) => !address.href.startsWith(stack.sandbox.base));
    await consent.close();
    await page.getByText(/match the current filters\.$/).waitFor({ timeout: 30_000 });
  });

  test("signed in: the editor with results, its calendar and menu, Home and Accounts", async () => {
    await section(page, "Clean Up");
    await page.getByRole("button", { name: "More filters" }).click();
    await checkState(page, "clean-up-results", found);
    await page.getByRole("button", { name: /^From\b/ }).click();
    await page.getByRole("dialog").first().waitFor();
    await checkState(page, "calendar", found);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: /^u\// }).first().click();
    await page.getByRole("menu").waitFor();
    await checkState(page, "account-menu", found);
    await page.keyboard.press("Escape");
    // A large live run is confirmed by typing its count; Cancel leaves everything as it was.
    await actionCard(page, "Delete").click();
    await setToggle(page, "Preview before changing anything", false);
    await page.getByRole("button", { name: "Start deleting" }).click();
    await page.getByRole("alertdialog").getByRole("textbox").waitFor();
    await checkState(page, "confirm-large-run", found);
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await setToggle(page, "Preview before changing anything", true);
    await section(page, "Home");
    await checkState(page, "home", found);
    await section(page, "Accounts");
    await checkState(page, "accounts-signed-in", found);
  });

  test("a run: preview done, the question, working, paused, finished with its report, Saved Copies", async () => {
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 5, max: 8 });
    assert.ok(chosen, "the sample history has a small set of comments");
    usedSubreddit = chosen.subreddit;
    await composeCommentJob(page, chosen, "Replace + delete");
    await page.getByRole("button", { name: "Preview selected items" }).click();
    await runMessage(page, "Preview ready.");
    await checkState(page, "preview-done", found);
    await page.getByRole("button", { name: "Start replacing + deleting" }).click();
    await page.getByRole("alertdialog").waitFor();
    await checkState(page, "confirm-dialog", found);
    await stack.sandbox.faults({ delayMs: 1500 });
    await page.getByRole("alertdialog").getByRole("button", { name: "Replace + delete", exact: true }).click();
    await waitForDone(page, 1);
    await checkState(page, "run-working", found);
    await page.getByRole("button", { name: "Pause" }).click();
    await waitForPaused(page);
    await stack.sandbox.faults({ delayMs: 0 });
    await checkState(page, "run-paused", found);
    await page.getByRole("button", { name: "Resume", exact: true }).click();
    await page.getByRole("button", { name: "Run report" }).first().waitFor({ timeout: 60_000 });
    await checkState(page, "run-finished", found);
    await page.getByRole("button", { name: "Run report" }).first().click();
    await page.getByRole("heading", { name: /^Run report: run \d+$/ }).waitFor();
    await page.getByRole("group", { name: "Show items by outcome" }).waitFor();
    await checkState(page, "run-report", found);
    await section(page, "Saved Copies");
    await page.getByRole("heading", { name: "Run reports" }).waitFor();
    await page.getByText(/^Run diagnostics \(\d+\)$/).click();
    await checkState(page, "saved-copies", found);
  });

  test("by keyboard at 960 × 700: focus follows Preview, Pause, Resume and Stop; the progress stays in view", async () => {
    await page.setViewportSize({ width: 960, height: 700 });
    const chosen = chooseSmallCommentSet(await serviceItems(), { min: 5, max: 8, exclude: [usedSubreddit] });
    assert.ok(chosen, "a second small set of comments");
    await composeCommentJob(page, chosen, "Replace + delete");
    const waitForFocus = (name) =>
      waitFor(`focus on ${name}`, async () => (name instanceof RegExp ? name.test(await focused(page)) : (await focused(page)) === name),
        { timeoutMs: 30_000 });

    await page.getByRole("button", { name: "Preview selected items" }).focus();
    await page.keyboard.press("Enter");
    await runMessage(page, "Preview ready.");
    await waitForFocus("Start replacing + deleting");

    await page.keyboard.press("Enter");
    await page.getByRole("alertdialog").waitFor();
    await stack.sandbox.faults({ delayMs: 1200 });
    await waitForFocus("Cancel");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "Replace + delete", "Tab goes from Cancel to the dialog's own action");
    await page.keyboard.press("Enter");
    await waitForFocus("Pause");
    const bar = await page.getByRole("region", { name: "Cleanup run" }).getByRole("progressbar").boundingBox();
    assert.ok(bar && bar.y >= 0 && bar.y + bar.height <= 700, `the run's progress is in view (${JSON.stringify(bar)})`);
    await page.getByRole("button", { name: /^Cleaning up: \d+ of \d+$/ }).waitFor();

    await page.keyboard.press("Enter");
    await waitForPaused(page);
    await waitForFocus("Resume");
    await page.keyboard.press("Enter");
    await waitForFocus("Pause");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "Stop");
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: "Cleanup run" }).waitFor({ state: "detached", timeout: 30_000 });
    await waitForFocus(/^(Preview selected items|Start replacing \+ deleting)$/);
    await stack.sandbox.faults({ delayMs: 0 });
  });

  test("every control a Tab reaches shows a focus ring, on every screen", async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    const unringed = {};
    for (const screen of ["Clean Up", "Home", "Accounts", "Saved Copies"]) {
      await section(page, screen);
      await page.waitForTimeout(200);
      const missingRing = await controlsWithoutRing(page);
      if (missingRing.length) unringed[screen] = missingRing;
    }
    assert.deepEqual(unringed, {});
  });

  test("axe finds no serious or critical violation in any state", () => {
    const failing = blocking(found);
    if (found.length) console.log(`# everything axe reported:\n${describeViolations(found).replace(/^/gm, "# ")}`);
    assert.equal(failing.length, 0, `violations:\n${describeViolations(failing)}`);
  });
});
