// Replace + delete over link, image and text posts, as a careful person meets it: the plan says
// beforehand that the posts Reddit never lets anyone edit will be deleted without a replacement;
// the question before a live run summarises the run and asks a large run for its count; the run
// deletes each link and image post once with no edit sent and replaces then deletes each text
// post; the run's report says so item by item, and the activity log names items by subreddit.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { serviceItems } from "../lib/http.mjs";
import { beforeRun } from "../lib/runs.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  actionCard, choose, openApp, openMoreFilters, screenshot, section, setToggle, signInThroughBrowser, typeInto,
  watchForText,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const placeholder = "Removed by Tidora.";
// Enough items that a run of everything is a large run.
const flags = ["--items", "700", "--budget", "1000", "--window", "60"];

const gone = (item) => item.body === "[deleted]" || item.body === "[removed]";
const cannotReplace = (item) => item.type === "post" && item.raw?.is_self === false;

/** A subreddit with a few live posts, among them link or image posts and text posts. */
function chooseMixedSubreddit(items) {
  const bySubreddit = new Map();
  for (const item of items) {
    const list = bySubreddit.get(item.location) ?? [];
    list.push(item);
    bySubreddit.set(item.location, list);
  }
  const candidates = [...bySubreddit.entries()]
    .map(([location, list]) => ({ location, posts: list.filter((item) => item.type === "post"), all: list }))
    .filter(({ posts, all }) =>
      posts.length <= 14 && posts.some(cannotReplace) && posts.some((item) => !cannotReplace(item)) && !all.some(gone))
    // The subreddit filter matches a part of the name: no other subreddit may contain this one's.
    .filter(({ location }) => ![...bySubreddit.keys()].some((other) => other !== location && other.includes(location)))
    .sort((a, b) => a.posts.length - b.posts.length);
  return candidates[0];
}

describe("link and image posts in a replace + delete run", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({ flags });
  let page;
  let loaded;

  test("a large run shows its summary and starts only once its count is typed", async () => {
    page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    loaded = await serviceItems();
    const live = loaded.filter((item) => !gone(item));
    assert.ok(live.length > 300, "the sample history is large enough for a large run");
    await section(page, "Clean Up");
    await choose(page, "What to include", "All content");
    await actionCard(page, "Replace + delete").click();
    await setToggle(page, "Preview before changing anything", false);
    await setToggle(page, "Save a copy first", true);
    const before = await beforeRun(stack.sandbox);

    await page.getByRole("button", { name: "Start replacing + deleting" }).click();
    const dialog = page.getByRole("alertdialog");
    await dialog.waitFor();
    const summary = dialog.getByRole("group", { name: "What this run will do" });
    const text = (await summary.textContent()).replace(/\s+/g, " ");
    const total = loaded.length;
    const posts = loaded.filter((item) => item.type === "post").length;
    const count = total.toLocaleString("en-US");
    assert.ok(text.includes(`${count} items: ${posts} posts / ${total - posts} comments`), text);
    assert.match(text, /Most in r\/\S+ \(\d+\), r\/\S+ \(\d+\), r\/\S+ \(\d+\), and \d+ in \d+ other subreddits\./);
    const unreplaceable = loaded.filter(cannotReplace).length;
    assert.ok(text.includes(`${unreplaceable} link and image posts cannot be replaced (Reddit never lets anyone edit them); they will be deleted without a replacement.`), text);
    assert.match(text, /About \d+ (min|h)[^.]* at Reddit's budget of 1,000 requests per 10 minutes \([\d,]+ requests\)\./);

    const confirm = dialog.getByRole("button", { name: "Replace + delete", exact: true });
    assert.equal(await confirm.isDisabled(), true, "a large run cannot start with one click");
    const field = dialog.getByLabel(`This run changes ${count} items. Type ${count} to start it.`);
    await field.fill(String(total - 1));
    assert.equal(await confirm.isDisabled(), true, "a wrong count does not start it");
    await field.fill(count);
    assert.equal(await confirm.isDisabled(), false, "the count typed as shown starts it");
    await screenshot(page, "large-run-confirmation");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual([...(await stack.sandbox.items()).entries()], [...before.items.entries()], "nothing changed");
  });

  test("the plan says what happens to link and image posts; the run deletes them with no edit sent", async () => {
    const chosen = chooseMixedSubreddit(loaded);
    assert.ok(chosen, "the sample history has a small subreddit with link, image and text posts");
    const posts = chosen.posts;
    const links = posts.filter(cannotReplace);
    const texts = posts.filter((item) => !cannotReplace(item));
    await setToggle(page, "Preview before changing anything", true);
    await choose(page, "What to include", "Posts");
    await openMoreFilters(page);
    await typeInto(page, "Subreddit", chosen.location);
    const kinds = ["link", "image", "video", "gallery"].filter((kind) => links.some((item) => item.raw.post_kind === kind));
    const noun = `${kinds.join(" and ")} ${links.length === 1 ? "post" : "posts"}`;
    await page.getByText(`${links.length} ${noun} cannot be replaced; they will be deleted without a replacement.`).waitFor();
    await page.getByRole("button", { name: "Leave them on Reddit instead" }).waitFor();
    await page.getByText(new RegExp(`^${posts.length} items? / `)).first().waitFor();
    const rows = page.locator(".item-list .item-verb");
    assert.equal(await rows.filter({ hasText: /^Delete without a replacement this (link|image) post/ }).count(), links.length);
    assert.equal(await rows.filter({ hasText: /^Replace, then delete this post/ }).count(), texts.length);
    await screenshot(page, "plan-link-posts");

    await page.getByRole("button", { name: "Preview selected items" }).click();
    await page.getByText("Preview ready.").first().waitFor({ timeout: 60_000 });
    const before = await beforeRun(stack.sandbox);
    const finished = await watchForText(page, "Cleanup finished.");
    await page.getByRole("button", { name: "Start replacing + deleting" }).click();
    const dialog = page.getByRole("alertdialog");
    await dialog.getByText(`${links.length} ${noun} cannot be replaced (Reddit never lets anyone edit them); they will be deleted without a replacement.`).waitFor();
    await dialog.getByRole("button", { name: "Replace + delete", exact: true }).click();
    await finished(120_000);

    const after = await stack.sandbox.items();
    const writes = (await stack.sandbox.requests()).slice(before.requestCount).filter((r) => r.method === "POST");
    const sent = (path, name) => writes.filter((r) => r.path === path && r.thing === name).length;
    for (const item of links) {
      assert.equal(after.get(item.id).deleted, true, `${item.id} is gone`);
      assert.equal(sent("/api/editusertext", item.id), 0, `no edit was sent for ${item.id}`);
      assert.equal(sent("/api/del", item.id), 1, `${item.id} was deleted once`);
    }
    for (const item of texts) {
      const now = after.get(item.id);
      assert.equal(now.deleted, true, `${item.id} is gone`);
      assert.equal(now.selftext ?? now.body, placeholder, `${item.id} was replaced before its delete`);
      assert.equal(sent("/api/editusertext", item.id), 1);
      assert.equal(sent("/api/del", item.id), 1);
    }
    const others = [...after.keys()].filter((name) => after.get(name).deleted !== before.items.get(name).deleted);
    assert.deepEqual(others.sort(), posts.map((item) => item.id).sort(), "only the plan's posts were deleted");

    // The run's own report, item by item.
    await page.getByRole("region", { name: "Cleanup run" }).getByRole("button", { name: "Run report" }).click();
    await page.getByRole("heading", { name: /^Run report: run \d+$/ }).waitFor();
    const filter = page.getByRole("group", { name: "Show items by outcome" });
    await filter.getByRole("button", { name: `Deleted without a replacement ${links.length}` }).waitFor();
    await filter.getByRole("button", { name: `Replaced and deleted ${texts.length}` }).waitFor();
    const reportRows = page.getByRole("list", { name: "Items of the run and what happened to each" }).getByRole("listitem");
    assert.equal(await reportRows.count(), posts.length);
    await screenshot(page, "run-report");
    await filter.getByRole("button", { name: `Deleted without a replacement ${links.length}` }).click();
    await page.waitForFunction((n) => document.querySelectorAll(".report-row").length === n, links.length);
    assert.equal(await page.locator(".report-row.is-deletedWithoutReplacement").count(), links.length);
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Download CSV" }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^tidora-run-\d+-report-deletedWithoutReplacement\.csv$/);
    await page.getByText(/^Saved tidora-run-\d+-report-deletedWithoutReplacement\.csv to your downloads\.$/).waitFor();

    // The activity log names the items by subreddit and text, not by id.
    await section(page, "Saved Copies");
    const log = page.getByRole("list", { name: "Activity log entries" });
    await log.getByText(new RegExp(`^Deleted post in ${chosen.location.replace("/", "\\/")} \u201c.*\u201d without a replacement\\.$`)).first().waitFor();
    await log.getByText(new RegExp(`^Replaced and deleted post in ${chosen.location.replace("/", "\\/")} \u201c`)).first().waitFor();
    const lines = await log.getByRole("listitem").allTextContents();
    assert.ok(!lines.some((line) => /\bt[13]_[0-9a-z]+\b/.test(line)), `no log line names a bare id: ${lines.filter((l) => /t[13]_/.test(l)).join(" | ")}`);
    await page.getByRole("button", { name: /^Open the report of run \d+$/ }).first().waitFor();
  });
});
