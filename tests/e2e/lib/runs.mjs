// Checks of what a live run did on the sandbox: exactly the chosen items changed, as the action says.
import assert from "node:assert/strict";
import { changedNames } from "./expectations.mjs";

const placeholder = "Removed by Tidora.";

/** Takes the sandbox's state and request-log position before a run. */
export async function beforeRun(sandbox) {
  return { items: await sandbox.items(), requestCount: (await sandbox.requests()).length };
}

/**
 * Asserts that between `before` and now exactly `names` changed on the sandbox, each as `action`
 * says (edit: text replaced; delete / editDelete: deleted), and that no answer was a 429.
 */
export async function assertOnlyChanged(sandbox, before, names, action) {
  const after = await sandbox.items();
  assert.deepEqual(changedNames(before.items, after), [...names].sort(), "exactly the chosen items changed");
  for (const name of names) {
    const item = after.get(name);
    if (action === "edit") {
      assert.equal(item.deleted, false, `${name} is not deleted`);
      assert.equal(item.body ?? item.selftext, placeholder, `${name} carries the removal note`);
    } else {
      assert.equal(item.deleted, true, `${name} is deleted`);
    }
  }
  const requests = (await sandbox.requests()).slice(before.requestCount);
  assert.equal(requests.filter((request) => request.status === 429).length, 0, "no request drew a 429");
  const count = (path) => requests.filter((request) => request.method === "POST" && request.path.startsWith(path)).length;
  if (action === "edit" || action === "editDelete") assert.ok(count("/api/editusertext") >= names.length, "every item's text was replaced");
  if (action === "delete" || action === "editDelete") assert.ok(count("/api/del") >= names.length, "every item was deleted");
  return after;
}
