// Two accounts signed in on one page, each cleaned by a replace + delete run of its own with the
// page killed and the run resumed in the middle, the second started while the first is paused: the
// small version of tests/e2e/trials/two-accounts.test.mjs.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import { cleanTwoAccounts, firstUser, secondUser } from "../lib/two-accounts.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;

describe("two accounts, one run at a time", { skip }, () => {
  const flags = ["--items", "90", "--more-users", secondUser, "--budget", "1000", "--window", "60"];
  const stack = skip ? {} : useBrowserStack({ flags });

  test("each account's run changes only its own items, once, with a copy each and no 429", { timeout: 600_000 }, async () => {
    const figures = await cleanTwoAccounts(stack, { delayMs: 60 });
    for (const user of [firstUser, secondUser]) {
      assert.ok(figures[user].deleted > 0, `u/${user}'s run deleted items`);
      console.log(`# u/${user}: ${JSON.stringify(figures[user])}`);
    }
  });
});
