// Two sandbox accounts cleaned one after the other on one page: the first account's replace +
// delete run is killed (its page closed mid-run) and resumed by a new page, then paused; the second
// account's run starts while the first stays paused, is killed and resumed the same way and
// finishes; then the first is resumed and finishes. Afterwards each run must have held every
// invariant: each item changed once, a saved copy for each, nothing else of either account touched,
// its counts matching the sandbox, and no 429 for either account.
import assert from "node:assert/strict";
import { api, waitFor } from "./http.mjs";
import {
  actionCard, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun, waitForPaused,
} from "./ui.mjs";

export const firstUser = "tidora_sample";
export const secondUser = "tidora_throwaway";

async function sandboxCall(stack, path) {
  const response = await fetch(`${stack.sandbox.base}${path}`);
  if (!response.ok) throw new Error(`sandbox GET ${path} answered ${response.status}`);
  return response.json();
}

/** One sample account's items, keyed by fullname. */
async function itemsOf(stack, user) {
  const list = await sandboxCall(stack, `/__sandbox/items?user=${user}`);
  return new Map(list.map((item) => [item.name, item]));
}

/** The sandbox's request log of one sample account (its API requests, by its token). */
const requestsOf = (stack, user) => sandboxCall(stack, `/__sandbox/requests?user=${user}`);

const changed = (before, after) =>
  [...after.values()]
    .filter((item) => {
      const was = before.get(item.name);
      return was && (was.deleted !== item.deleted || (was.body ?? was.selftext) !== (item.body ?? item.selftext));
    })
    .map((item) => item.name)
    .sort();

const unfinishedOf = async (user) =>
  (await api(`/api/ledger/unfinished?account=${encodeURIComponent(`reddit-live:${user}`)}`)).json?.run ?? null;

/** Signs in a second sample account with "Add another", choosing it on the sandbox's consent page. */
async function addAnotherAccount(page, stack, user) {
  const openedBefore = stack.service.openedUrls().length;
  await section(page, "Accounts");
  // Enabled once the first account's history has loaded.
  const add = page.getByRole("button", { name: "Add another" });
  await add.and(page.locator(":enabled")).waitFor({ timeout: Number(process.env.DEBUG_ADD_MS ?? 20 * 60_000) }).catch(async (error) => {
    await screenshot(page, "two-accounts-add-another-disabled");
    throw error;
  });
  await add.click();
  const url = await waitFor("the service to open the sign-in address", () => stack.service.openedUrls()[openedBefore]);
  const consent = await page.context().newPage();
  await consent.goto(url);
  await consent.getByRole("link", { name: `u/${user}` }).click();
  await consent.getByRole("heading", { name: `Allow access to u/${user}?` }).waitFor();
  await consent.getByRole("button", { name: "Allow" }).click();
  await consent.waitForURL((address) => !address.href.startsWith(stack.sandbox.base));
  await consent.close();
  await waitFor("both accounts signed in", async () => (await api("/api/reddit/accounts")).json?.accounts?.length === 2);
}

/** Imports the account's data export (so a run can reach past the listings' 1,000-item cap). */
async function importExport(page, stack, user) {
  await section(page, "Accounts");
  const zip = Buffer.from(await (await fetch(`${stack.sandbox.base}/__sandbox/export.zip?user=${user}`)).arrayBuffer());
  await page.locator('input[type="file"]').setInputFiles({ name: `export_${user}.zip`, mimeType: "application/zip", buffer: zip });
  await page.getByText(/^Imported \d[\d,]* rows of your data export/).waitFor({ timeout: 20 * 60_000 });
  // The history is loaded again with the export's items, onto Clean Up.
  await page.getByText(/match the current filters\.$/).waitFor({ timeout: 20 * 60_000 });
  await waitFor("the history load after the import", async () => !(await page.getByText("Loading history").count()), {
    timeoutMs: 20 * 60_000,
  });
}

/** Chooses the account in the top bar's switcher and waits for its history on Clean Up. */
async function chooseAccount(page, user) {
  await page.locator(".switcher-button").click();
  await page.getByRole("menuitem", { name: new RegExp(`u/${user}`) }).click();
  await section(page, "Clean Up");
  await page.locator(".switcher-button", { hasText: `u/${user}` }).waitFor().catch(async (error) => {
    await screenshot(page, `two-accounts-choosing-${user}`);
    throw error;
  });
  await page.getByText(/match the current filters\.$/).waitFor({ timeout: 10 * 60_000 });
  // The whole history: a load that ends later turns the preview on again.
  await waitFor("the history load to end", async () => !(await page.getByText(/^Loading Reddit history/).count()), {
    timeoutMs: 20 * 60_000,
  });
}

/** Replace + delete with copies, preview off, over every item the account's history shows. */
async function startReplaceDelete(page, user) {
  await actionCard(page, "Replace + delete").click();
  await setToggle(page, "Save a copy first", true);
  await setToggle(page, "Preview before changing anything", false);
  // The run button waits for the whole history to have loaded.
  const start = page.getByRole("button", { name: "Start replacing + deleting" });
  await start.and(page.locator(":enabled")).waitFor({ timeout: 20 * 60_000 }).catch(async (error) => {
    await screenshot(page, `two-accounts-start-${user}`);
    throw error;
  });
  await startConfirmedRun(page, "Start replacing + deleting", "Replace + delete");
}

const runAt = (user, share, total) =>
  waitFor(`u/${user}'s run to reach ${Math.round(share * 100)} %`, async () => {
    const run = await unfinishedOf(user);
    return run && run.done >= share * total ? run : null;
  }, { timeoutMs: 60 * 60_000, intervalMs: 250 });

/** Closes the page mid-run without pausing (as a killed window does) and opens a new one, which resumes by itself. */
async function killAndResume(stack, page) {
  await page.close();
  await new Promise((resolve) => setTimeout(resolve, 1000)); // the request in flight lands
  const next = await openApp(stack.context);
  await next.getByText("Resumed by itself after Tidora's page was reloaded.", { exact: true }).first().waitFor({ timeout: 10 * 60_000 });
  return next;
}

/** Checks one account's finished run against the sandbox; answers its figures. */
async function checkRun(stack, user, runId, before) {
  const head = (await api(`/api/ledger/runs/${runId}`)).json.run;
  assert.equal(head.state, "finished", `u/${user}'s run finished`);
  const items = [];
  for (let from = 0; ; ) {
    const page = (await api(`/api/ledger/runs/${runId}/items?which=all&from=${from}&limit=5000`)).json;
    items.push(...page.items);
    if (page.next === null || page.next === undefined) break;
    from = page.next;
  }
  assert.equal(items.length, head.total, "the ledger holds every item of the run");
  const after = await itemsOf(stack, user);
  const done = items.filter((entry) => entry.state === "deleted").map((entry) => entry.item.id).sort();
  assert.deepEqual(changed(before, after), done, `u/${user}: exactly the run's deleted items changed on the sandbox`);
  for (const name of done) assert.equal(after.get(name).deleted, true, `${name} is deleted`);
  const log = await requestsOf(stack, user);
  const writes = new Map();
  for (const request of log) {
    if (request.method !== "POST" || !request.thing || request.status !== 200) continue;
    const key = `${request.path} ${request.thing}`;
    writes.set(key, (writes.get(key) ?? 0) + 1);
  }
  const twice = [...writes].filter(([, n]) => n > 1);
  assert.deepEqual(twice, [], `u/${user}: no item was replaced or deleted twice`);
  const tooMany = log.filter((request) => request.status === 429).length;
  assert.equal(tooMany, 0, `u/${user}: no request drew a 429`);
  const copies = (await api(`/api/archive?limit=1&total=1&account=${encodeURIComponent(`reddit-live:${user}`)}`)).json.total;
  assert.equal(copies, head.total, `u/${user}: a saved copy for each item of the run`);
  const foreign = log.filter((request) => request.thing && !after.has(request.thing) && request.method === "POST");
  assert.deepEqual(foreign, [], `u/${user}: no write named another account's item`);
  return {
    items: head.total,
    deleted: done.length,
    skipped: items.filter((entry) => entry.state === "skipped").length,
    replaced: [...writes.keys()].filter((key) => key.startsWith("/api/editusertext")).length,
    copies,
    requests: log.length,
    tooMany,
    activeSeconds: Math.round((head.activeMs ?? 0) / 1000),
  };
}

/**
 * The whole journey on `stack` (a browser stack whose sandbox serves both sample accounts). With
 * `importExports`, each account's data export is imported first so the run covers its whole history.
 */
export async function cleanTwoAccounts(stack, { importExports = false, delayMs = 0 } = {}) {
  // A small delay per answer keeps a short run going while the journey acts on it.
  for (const user of [firstUser, secondUser]) {
    await fetch(`${stack.sandbox.base}/__sandbox/faults?user=${user}`, {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ delayMs }),
    });
  }
  let page = await openApp(stack.context);
  await signInThroughBrowser(page, stack, { waitForHistory: !importExports });
  if (importExports) await importExport(page, stack, firstUser);
  await addAnotherAccount(page, stack, secondUser);
  if (importExports) await importExport(page, stack, secondUser);
  const before = { [firstUser]: await itemsOf(stack, firstUser), [secondUser]: await itemsOf(stack, secondUser) };

  // The first account: killed at a third, resumed by a new page, paused at two thirds.
  await chooseAccount(page, firstUser);
  await startReplaceDelete(page, firstUser);
  const firstRun = await waitFor("the first run in the ledger", () => unfinishedOf(firstUser), { timeoutMs: 120_000 });
  await runAt(firstUser, 1 / 3, firstRun.total);
  page = await killAndResume(stack, page);
  await runAt(firstUser, 2 / 3, firstRun.total);
  await page.getByRole("button", { name: "Pause" }).click();
  await waitForPaused(page, /^Paused with (\d+) items left\.$/, 5 * 60_000);
  assert.equal((await unfinishedOf(firstUser)).state, "paused");
  assert.deepEqual(changed(before[secondUser], await itemsOf(stack, secondUser)), [], "the second account is untouched so far");
  await screenshot(page, "two-accounts-first-paused");

  // The second account, while the first stays paused: killed at a third, resumed, finished.
  await chooseAccount(page, secondUser);
  await startReplaceDelete(page, secondUser);
  const secondRun = await waitFor("the second run in the ledger", () => unfinishedOf(secondUser), { timeoutMs: 120_000 });
  assert.equal((await unfinishedOf(firstUser)).state, "paused", "the first run stays paused meanwhile");
  // One run at a time: choosing the first account while the second's run works is refused, and said.
  await page.locator(".switcher-button").click();
  await screenshot(page, "two-accounts-menu");
  await page.getByRole("menuitem", { name: new RegExp(`u/${firstUser}`) }).click();
  await page.getByText(`Tidora runs one cleanup at a time: the run for u/${secondUser} is working.`, { exact: false }).first().waitFor();
  await page.locator(".switcher-button", { hasText: `u/${secondUser}` }).waitFor();
  await screenshot(page, "two-accounts-one-at-a-time");
  await runAt(secondUser, 1 / 3, secondRun.total);
  page = await killAndResume(stack, page);
  await waitFor("the second run to finish", async () => (await unfinishedOf(secondUser)) === null, { timeoutMs: 60 * 60_000, intervalMs: 500 });

  // Back to the first: its paused run is offered again, and finishes.
  await chooseAccount(page, firstUser).catch(async () => {
    // The paused run's own job is shown (its items may all be done but the paused ones).
    await page.locator(".switcher-button", { hasText: `u/${firstUser}` }).waitFor();
  });
  await waitForPaused(page, /^Paused with (\d+) items left\.$/, 5 * 60_000);
  await screenshot(page, "two-accounts-first-offered-again");
  const resume = page.getByRole("button", { name: "Resume", exact: true });
  await resume.and(page.locator(":enabled")).waitFor({ timeout: 60_000 });
  await resume.click();
  await waitFor("the first run to finish", async () => (await unfinishedOf(firstUser)) === null, { timeoutMs: 60 * 60_000, intervalMs: 500 });

  const figures = {
    [firstUser]: await checkRun(stack, firstUser, firstRun.runId, before[firstUser]),
    [secondUser]: await checkRun(stack, secondUser, secondRun.runId, before[secondUser]),
  };
  await page.close();
  return figures;
}

