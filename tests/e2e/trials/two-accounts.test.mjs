// A trial, not part of scripts/test: two sandbox accounts of TIDORA_TRIAL_ACCOUNT_ITEMS items each
// (3,000 by default, their data exports imported so each run covers the whole history), each
// cleaned by a replace + delete run with copies, one after the other: the first is killed (its page
// closed mid-run) and resumed by a new page, then paused; the second starts while the first stays
// paused, is killed and resumed, and finishes; then the first finishes. Reddit's budget is scaled
// by TIDORA_TRIAL_WINDOW (seconds per 1,000 requests; 600 at Reddit). Prints each account's figures.
//
//   unshare -n bash -c 'ip link set lo up; node --test tests/e2e/trials/two-accounts.test.mjs'
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { cleanTwoAccounts, firstUser, secondUser } from "../lib/two-accounts.mjs";

const items = Number(process.env.TIDORA_TRIAL_ACCOUNT_ITEMS ?? 3000);
const windowSeconds = Number(process.env.TIDORA_TRIAL_WINDOW ?? 30);
const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe(`two accounts of ${items} items, each cleaned with a kill and a resume`, { skip }, () => {
  const flags = ["--items", String(items), "--more-users", secondUser, "--budget", "1000", "--window", String(windowSeconds)];
  const stack = skip ? {} : useBrowserStack({ flags });

  test("both runs hold every invariant and neither account draws a 429", { timeout: 4 * 3600_000 }, async () => {
    const started = Date.now();
    const figures = await cleanTwoAccounts(stack, { importExports: true });
    console.log(`# ${Math.round((Date.now() - started) / 1000)} s in all, budget 1000 requests per ${windowSeconds} s per account`);
    for (const user of [firstUser, secondUser]) {
      console.log(`# u/${user}: ${JSON.stringify(figures[user])}`);
      assert.equal(figures[user].tooMany, 0);
    }
  });
});
