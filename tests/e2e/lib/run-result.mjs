// What a finished live run leaves on the page, read by page script so the browser and the desktop
// journeys check it alike: the result line of the run status box and of the work panel, and the
// account's row on Home. Each script is an expression for `page.evaluate` or the shell's hook.
import assert from "node:assert/strict";
import { pageHelpers } from "./page-script.mjs";

/** The parts of the result line in the run status box and in the work panel, and the panel's words. */
export const readRunResult = `(async () => {
  ${pageHelpers}
  const line = (region) => {
    const found = document.querySelector('[aria-label="' + region + '"] .run-result');
    return found ? [...found.children].map((el) => norm(el.textContent)) : null;
  };
  const panel = document.querySelector('[aria-label="Cleanup activity"]');
  return {
    box: line("Cleanup run"),
    panel: line("Cleanup activity"),
    panelTitle: norm(panel?.querySelector("h2")?.textContent),
    panelSubtitle: norm(panel?.querySelector("h2 + p")?.textContent),
  };
})()`;

/** Opens Home, reads the account's Archived, Deleted and Last run, and goes back to Clean Up. */
export const readHomeRow = (username) => `(async () => {
  ${pageHelpers}
  click("Home");
  const row = await until("the account on Home", () => [...document.querySelectorAll("tr")].find((tr) => norm(tr.textContent).includes(${JSON.stringify(username)})));
  const cell = (label) => norm(row.querySelector('[data-label="' + label + '"]')?.textContent);
  const shown = { archived: Number(cell("Archived")), deleted: Number(cell("Deleted")), lastRun: cell("Last run") };
  click("Clean Up");
  await until("the editor", () => control("What to include"));
  return { ...shown, today: new Date().toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" }) };
})()`;

/**
 * Asserts the kept result of a finished live run: the same counts per outcome (`parts`, such as
 * ["4 deleted"]), the time taken and a link to the report in the status box and the work panel, and
 * Home's counters moved on from `home` by `archived` and `deleted` with today as the last run.
 */
export function assertKeptResult(result, homeBefore, homeAfter, { parts, archived, deleted, total }) {
  for (const place of ["box", "panel"]) {
    const line = result[place];
    assert.ok(line, `the ${place === "box" ? "run status box" : "work panel"} shows the run's result`);
    assert.deepEqual(line.slice(0, -2), [parts.join(" · ")], `the ${place}'s counts per outcome`);
    assert.match(line.at(-2), /^took (under 1 s|\d+ (s|min|h)( \d+ min)?)$/, `the ${place}'s time taken`);
    assert.equal(line.at(-1), "Run report", `the ${place} links to the report`);
  }
  assert.deepEqual({ title: result.panelTitle, subtitle: result.panelSubtitle },
    { title: "Last run finished", subtitle: `${total} of ${total} items finished.` });
  assert.deepEqual(
    { archived: homeAfter.archived, deleted: homeAfter.deleted, lastRun: homeAfter.lastRun },
    { archived: homeBefore.archived + archived, deleted: homeBefore.deleted + deleted, lastRun: homeAfter.today },
    "Home's counters and last run are current",
  );
}
