// What a person does on Tidora's page, written against its visible texts and accessible names.
import assert from "node:assert/strict";
import { join } from "node:path";
import { api, webOrigin, waitFor } from "./http.mjs";
import { artifactsDir } from "./paths.mjs";

export const sampleUser = "tidora_sample";

export async function openApp(context) {
  const page = await context.newPage();
  await page.goto(webOrigin);
  await page.getByRole("navigation", { name: "Primary" }).waitFor();
  return page;
}

export function section(page, label) {
  return page.getByRole("navigation", { name: "Primary" }).getByRole("button", { name: label }).click();
}

export async function screenshot(page, name) {
  await page.screenshot({ path: join(artifactsDir(), `browser-${name}.png`), fullPage: false });
}

/**
 * The browser sign-in: the page's connect button makes the service "open the browser" (our recorder),
 * the test follows that address in a second page and presses Allow on the sandbox's consent page.
 * Resolves once the page has loaded the account's history onto Clean Up.
 */
export async function signInThroughBrowser(page, stack, { waitForHistory = true } = {}) {
  const openedBefore = stack.service.openedUrls().length;
  await section(page, "Accounts");
  // The Reddit panel's button; while a paused run waits for a lost sign-in the top bar has one too.
  await page.getByRole("button", { name: "Sign in to Reddit" }).last().click();
  const url = await waitFor("the service to open the Reddit sign-in address", () => stack.service.openedUrls()[openedBefore]);
  assert.ok(url.startsWith(`${stack.sandbox.base}/api/v1/authorize`), `the opened address is the sandbox's consent page: ${url}`);
  const consent = await page.context().newPage();
  await consent.goto(url);
  await consent.getByText("Tidora sandbox: sample data, not your Reddit account").waitFor();
  await consent.getByRole("button", { name: "Allow" }).click();
  await consent.waitForURL((address) => !address.href.startsWith(stack.sandbox.base));
  await consent.close();
  if (waitForHistory) await page.getByText(/match the current filters\.$/).waitFor({ timeout: 30_000 });
  else await waitFor("the service to report the account", async () => (await api("/api/reddit/status")).json?.connected === true);
}

/**
 * Presses the run button of a live run that changes Reddit and answers its question with the
 * action's own button (typing the count first when a large run asks for it). Resolves with the
 * question the dialog asked.
 */
export async function startConfirmedRun(page, startLabel, confirmLabel) {
  await page.getByRole("button", { name: startLabel }).click();
  const dialog = page.getByRole("alertdialog");
  await dialog.waitFor();
  const question = (await dialog.getByRole("heading").textContent()).trim();
  // A large run asks for its number of items to be typed before its button is enabled.
  const count = dialog.getByRole("textbox");
  if (await count.count()) {
    const asked = (await dialog.locator(".confirm-count span").textContent()).match(/Type ([\d,]+) to start it/);
    await count.fill(asked[1]);
  }
  await dialog.getByRole("button", { name: confirmLabel, exact: true }).click();
  await dialog.waitFor({ state: "detached" });
  return question;
}

/** The editor's "N posts / M comments match the current filters." line, or null when there is none. */
export async function breakdown(page) {
  const line = page.getByText(/match the current filters\.$/);
  return (await line.count()) ? (await line.first().textContent()).trim() : null;
}

/** Picks a choice of a labelled select field. */
export function choose(page, label, option) {
  return page.getByLabel(label, { exact: true }).selectOption({ label: option });
}

export async function openMoreFilters(page) {
  const toggle = page.getByRole("button", { name: "More filters" });
  if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
}

export async function typeInto(page, label, text) {
  const field = page.getByLabel(label, { exact: true });
  await field.fill(text);
}

const monthNames = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
  "October", "November", "December"];

/** Sets the date range through the two calendars: From on `from`, then To on `to` (YYYY-MM-DD). */
export async function pickDateRange(page, from, to) {
  for (const [end, day] of [["From", from], ["To", to]]) {
    await page.getByRole("button", { name: new RegExp(`^${end}\\b`) }).click();
    const [year, month, date] = day.split("-").map(Number);
    const heading = `${monthNames[month - 1]} ${year}`;
    for (let step = 0; step < 60 && !(await page.getByText(heading, { exact: true }).count()); step++) {
      const shown = await page.getByText(new RegExp(`^(${monthNames.join("|")}) \\d{4}$`)).first().textContent();
      const [name, shownYear] = shown.trim().split(" ");
      const shownIndex = Number(shownYear) * 12 + monthNames.indexOf(name);
      await page.getByRole("button", { name: shownIndex > year * 12 + month - 1 ? "Previous month" : "Next month" }).click();
    }
    await page.getByRole("dialog", { name: /\d{4}$/ }).getByRole("button", { name: String(date), exact: true }).click();
  }
}

export function actionCard(page, title) {
  return page.getByRole("group", { name: "What should Tidora do?" }).getByRole("button", { name: new RegExp(`^${title.replace(/[+]/g, "\\+")}`) });
}

/** Sets a toggle ("Preview before changing anything", "Save a copy first") to on or off. */
export async function setToggle(page, label, on) {
  const toggle = page.getByRole("switch", { name: label });
  if ((await toggle.isChecked()) !== on) await toggle.click();
  assert.equal(await toggle.isChecked(), on, `${label} is ${on ? "on" : "off"}`);
}

export function runStatistics(page) {
  return page.getByRole("group", { name: "Cleanup run statistics" });
}

/** The count of items done, read off the run statistics ("N done"). */
export async function doneCount(page) {
  const text = await runStatistics(page).textContent();
  const match = /(\d+) done/.exec(text ?? "");
  return match ? Number(match[1]) : 0;
}

/** Waits for the breakdown line to read `expected` (null: no line), then asserts it. */
export async function expectBreakdown(page, expected, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  let shown = await breakdown(page);
  while (shown !== expected && Date.now() < deadline) {
    await page.waitForTimeout(100);
    shown = await breakdown(page);
  }
  assert.equal(shown, expected);
}

/** Composes a job over a known set of comments: Comments, its subreddit and keyword, the action. */
export async function composeCommentJob(page, { subreddit, keyword }, actionTitle) {
  await section(page, "Clean Up");
  await choose(page, "What to include", "Comments");
  await openMoreFilters(page);
  await typeInto(page, "Subreddit", subreddit);
  await typeInto(page, "Keyword", keyword);
  await actionCard(page, actionTitle).click();
  await setToggle(page, "Save a copy first", true);
}

/** Waits for a run status message (the bold line of the run status box). */
export function runMessage(page, text, timeoutMs = 60_000) {
  return page.getByText(text, { exact: typeof text === "string" }).first().waitFor({ timeout: timeoutMs });
}

/**
 * Starts watching the page for `text`; the returned function waits until it has been shown. For
 * messages that may stand only a moment, such as "Cleanup finished." after a run whose deleted items
 * leave the plan (the finished status then gives way to the idle editor).
 */
export async function watchForText(page, text) {
  const key = `__seen_${Math.random().toString(16).slice(2)}`;
  await page.evaluate(({ key, text }) => {
    const check = () => { if (document.body.innerText.includes(text)) window[key] = true; };
    check();
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, { key, text });
  return (timeoutMs = 60_000) => page.waitForFunction((key) => window[key] === true, key, { timeout: timeoutMs });
}

/**
 * The run the service's ledger holds unfinished, with its open items (those a resume does, in run
 * order), or null; and what the page keeps in local storage (which must stay small).
 */
export async function ledgerRun() {
  const open = (await api("/api/ledger/unfinished")).json?.run ?? null;
  if (!open) return null;
  const items = (await api(`/api/ledger/runs/${open.runId}/items?which=open&limit=5000`)).json.items;
  return { ...open, openItems: items.map((entry) => entry.item) };
}

/** The characters the page holds in local storage, and whether the earlier run record is there. */
export async function localStorageUse(page) {
  return page.evaluate(() => {
    let used = 0;
    let oldRecord = false;
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      used += key.length + (localStorage.getItem(key) ?? "").length;
      if (key.startsWith("tidora.pausedCleanupRun")) oldRecord = true;
    }
    return { used, oldRecord };
  });
}

/** Waits for the run status box to read "Paused with N items left." and returns N. */
export async function waitForPaused(page, pattern = /^Paused with (\d+) items left\.$/, timeoutMs = 60_000) {
  const line = page.getByText(pattern).first();
  await line.waitFor({ timeout: timeoutMs });
  return Number(pattern.exec((await line.textContent()).trim())[1]);
}

/** Waits until the run statistics show at least `count` items done. */
export async function waitForDone(page, count, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  while ((await doneCount(page)) < count) {
    if (Date.now() > deadline) throw new Error(`the run did not reach ${count} items done within ${timeoutMs} ms`);
    await page.waitForTimeout(50);
  }
}

/** The items of a plan in the order a run visits them: newest first. */
export const runOrder = (items) => [...items].sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));


/**
 * Kills the service mid-run (SIGKILL), waits for the page to say it is waiting for it, lifts the
 * sandbox's delay and starts the service again over the same data, signing in again when the
 * restarted service does not hold the sign-in. The run then goes on by itself.
 */
export async function killServiceMidRun(page, stack) {
  process.kill(stack.service.proc.pid, "SIGKILL");
  await page.getByText(/^Tidora's local service is not answering; trying again at \d\d:\d\d\.$/).first().waitFor({ timeout: 60_000 });
  await stack.sandbox.faults({ delayMs: 0 });
  await stack.restartService();
  if (!(await api("/api/reddit/status")).json.connected) {
    await signInThroughBrowser(page, stack, { waitForHistory: false });
    await section(page, "Clean Up");
  }
}
