// The person's traces in the browser: votes, saved items and hidden posts load with the history,
// "What to include" offers each with its count, and a run clears the votes (the archived ones left
// with their reason), unsaves and unhides, through a kill of the service in the middle of the
// votes and the resume that follows, changing nothing else on Reddit.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { api, waitFor } from "../lib/http.mjs";
import { browserStackMissing, useBrowserStack } from "../lib/stack.mjs";
import {
  choose, killServiceMidRun, openApp, screenshot, section, setToggle, signInThroughBrowser, startConfirmedRun, waitForDone,
} from "../lib/ui.mjs";

const missing = browserStackMissing();
const skip = missing.length ? `not built yet: ${missing.join(", ")}` : false;
const flags = ["--items", "160", "--votes", "140", "--saved", "40", "--hidden", "15", "--budget", "1000", "--window", "60"];

// Every thing of the sandbox, own and other people's, by fullname.
async function things(sandbox) {
  return new Map([...(await sandbox.items()), ...(await sandbox.foreignItems())]);
}

// The writes the sandbox logged since `from`, counted by path.
async function writesSince(sandbox, from) {
  const counts = {};
  for (const r of (await sandbox.requests()).slice(from)) {
    if (r.method === "POST" && !r.path.startsWith("/api/v1/")) counts[r.path] = (counts[r.path] ?? 0) + 1;
  }
  return counts;
}

describe("votes, saved items and hidden posts", { skip }, () => {
  const stack = skip ? {} : useBrowserStack({ flags });
  let page;

  test("each kind is offered with its count, and its undo runs item by item through a service kill", async () => {
    page = await openApp(stack.context);
    await signInThroughBrowser(page, stack);
    const before = await things(stack.sandbox);
    const live = [...before.values()].filter((t) => !t.deleted);
    const votes = live.filter((t) => t.vote !== 0);
    const archived = votes.filter((t) => t.archived);
    const saved = live.filter((t) => t.saved);
    const hidden = live.filter((t) => t.hidden);
    assert.ok(archived.length > 0 && archived.length < votes.length, "some votes are on archived things");

    await section(page, "Clean Up");
    await choose(page, "What to include", `Votes (${votes.length})`);
    await page.getByText(/votes? (is|are) on archived posts or comments: Reddit does not let anyone change those votes/).waitFor();
    await setToggle(page, "Preview before changing anything", false);
    await screenshot(page, "clean-up-votes");
    const logged = (await stack.sandbox.requests()).length;
    await stack.sandbox.faults({ delayMs: 150 });
    const question = await startConfirmedRun(page, "Start clearing votes", "Clear votes");
    assert.equal(question, `Clear votes: ${votes.length} votes of u/tidora_sample?`);

    // Killed in the middle: the page waits, and the restarted service's ledger lets it go on.
    await waitForDone(page, 5);
    await killServiceMidRun(page, stack);
    await waitFor("the vote run to finish by itself", async () => (await api("/api/ledger/unfinished")).json?.run === null, { timeoutMs: 120_000 });
    const afterVotes = await things(stack.sandbox);
    for (const t of votes) {
      assert.equal(afterVotes.get(t.name).vote, t.archived ? t.vote : 0, `${t.name}: ${t.archived ? "archived, left" : "cleared"}`);
    }
    // One clear per vote that can change, none for an archived one, and nothing but votes.
    assert.deepEqual(await writesSince(stack.sandbox, logged), { "/api/vote": votes.length - archived.length });
    const runs = (await api("/api/ledger/runs?limit=1")).json.runs;
    const report = (await api(`/api/ledger/runs/${runs[0].runId}/report?counts=1&limit=1`)).json;
    assert.equal(report.counts.voteCleared, votes.length - archived.length);
    assert.equal(report.counts.skipped, archived.length);

    for (const [kind, option, start, confirm, list, member] of [
      ["saved", `Saved items (${saved.length})`, "Start unsaving", "Unsave", saved, "saved"],
      ["hidden", `Hidden posts (${hidden.length})`, "Start unhiding", "Unhide", hidden, "hidden"],
    ]) {
      const from = (await stack.sandbox.requests()).length;
      await choose(page, "What to include", option);
      const previous = (await api("/api/ledger/runs?limit=1")).json.runs[0].runId;
      await startConfirmedRun(page, start, confirm);
      await waitFor(`the ${kind} run to finish`, async () => {
        const newest = (await api("/api/ledger/runs?limit=1")).json.runs[0];
        return newest.runId > previous && newest.state === "finished";
      }, { timeoutMs: 60_000 });
      const now = await things(stack.sandbox);
      for (const t of list) assert.equal(now.get(t.name)[member], false, `${kind} ${t.name} undone`);
      assert.deepEqual(await writesSince(stack.sandbox, from), { [kind === "saved" ? "/api/unsave" : "/api/unhide"]: list.length });
    }

    // Nothing the person wrote, and nothing of anyone else, was edited or deleted.
    const after = await things(stack.sandbox);
    for (const [name, t] of before) {
      const now = after.get(name);
      assert.equal(now.deleted, t.deleted, `${name} deleted state`);
      assert.equal(now.body ?? now.selftext, t.body ?? t.selftext, `${name} text`);
    }
  });
});
