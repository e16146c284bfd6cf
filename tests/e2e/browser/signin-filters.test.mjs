// Signing in through the browser, loading the sample history, narrowing it with every filter, and
// disconnecting, in Chromium against the real service and the Reddit sandbox.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { breakdownLine, expectedMatches, utcDay } from "../lib/expectations.mjs";
import { api, serviceItems } from "../lib/http.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  choose, expectBreakdown, openApp, openMoreFilters, pickDateRange, sampleUser, screenshot, section, signInThroughBrowser, typeInto,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("sign-in, history and filters", { skip }, () => {
  const stack = skip ? {} : useBrowserStack();
  let page;
  let loaded;

  test("the connect button signs in through the browser and the history loads onto Clean Up", async () => {
    page = await openApp(stack.context);
    await page.getByRole("heading", { name: "Choose what to clean" }).waitFor();
    await page.getByText("Choose an account before previewing.").waitFor();
    await signInThroughBrowser(page, stack);
    const status = await api("/api/reddit/status");
    assert.equal(status.json.connected, true);
    assert.equal(status.json.username, sampleUser);
    loaded = await serviceItems();
    assert.ok(loaded.length > 0, "the sandbox account has a history");
    await expectBreakdown(page, breakdownLine(expectedMatches(loaded)));
    await page.getByRole("button", { name: new RegExp(`u/${sampleUser}`) }).first().waitFor();
    await screenshot(page, "clean-up-loaded");
  });

  test("account and content type narrow the matching list", async () => {
    await choose(page, "Account", `u/${sampleUser}`);
    await expectBreakdown(page, breakdownLine(expectedMatches(loaded)));
    await choose(page, "What to include", "Posts");
    await expectBreakdown(page, breakdownLine(expectedMatches(loaded, { type: "post" })));
    await choose(page, "What to include", "Comments");
    await expectBreakdown(page, breakdownLine(expectedMatches(loaded, { type: "comment" })));
    await choose(page, "What to include", "All content");
  });

  test("a date range chosen in the calendars narrows the list, and All time clears it", async () => {
    const days = loaded.map((item) => utcDay(item.createdAt)).sort();
    const middle = days[Math.floor(days.length / 2)];
    const from = `${middle.slice(0, 8)}01`;
    const to = `${middle.slice(0, 8)}28`;
    await pickDateRange(page, from, to);
    const expected = expectedMatches(loaded, { from, to });
    assert.ok(expected.length > 0 && expected.length < loaded.length, "the month chosen holds some but not all items");
    await expectBreakdown(page, breakdownLine(expected));
    await screenshot(page, "clean-up-date-range");
    await page.getByRole("button", { name: "Clear date filters" }).click();
    await expectBreakdown(page, breakdownLine(expectedMatches(loaded)));
  });

  test("subreddit and keyword narrow the list", async () => {
    const subreddit = String(loaded[0].location).replace(/^r\//, "");
    await openMoreFilters(page);
    await typeInto(page, "Subreddit", subreddit);
    const inSubreddit = expectedMatches(loaded, { subreddit });
    await expectBreakdown(page, breakdownLine(inSubreddit));
    const word = (String(inSubreddit.find((item) => item.body)?.body ?? "").match(/[A-Za-z]{5,}/) ?? [])[0];
    assert.ok(word, "an item of that subreddit has a word to search for");
    await typeInto(page, "Keyword", word.toUpperCase());
    const withKeyword = expectedMatches(loaded, { subreddit, keyword: word });
    assert.ok(withKeyword.length > 0);
    await expectBreakdown(page, breakdownLine(withKeyword));
    await typeInto(page, "Keyword", "");
    await typeInto(page, "Subreddit", "");
  });

  test("disconnect signs the account out and empties the list", async () => {
    await section(page, "Accounts");
    await page.getByRole("button", { name: "Disconnect" }).click();
    await page.getByRole("button", { name: "Sign in to Reddit" }).waitFor();
    assert.equal((await api("/api/reddit/status")).json.connected, false);
    await section(page, "Clean Up");
    await page.getByText("Choose an account before previewing.").waitFor();
    await expectBreakdown(page, null);
  });
});
