// "Check again" on Saved Copies: re-reads from Reddit every item Tidora ever deleted or replaced,
// with a bar while the service reads (the check goes on on other screens), then lists the items
// that came back, with one button that runs their job again over them.
import { RefreshCw } from "../kit/icons.tsx";
import { itemExcerpt } from "../state/item-excerpt.ts";
import { pluralize } from "../state/labels.ts";
import { cameBack, checkAgain, checkAgainProblem, runOverCameBack, startCheck } from "../state/verify/check-again.ts";
import { ProgressBar } from "../kit/ProgressBar.tsx";
import "./check-again.css";

/** Items listed at most; the count covers the rest. */
const SHOWN = 200;

export function CheckAgainPanel() {
  const check = checkAgain.value;
  const reading = check.state === "reading";
  const back = cameBack.value;
  const total = check.total ?? 0;
  const checked = check.checked ?? 0;
  return (
    <section class="panel check-again-panel" aria-labelledby="check-again-title">
      <header class="panel-head">
        <h2 id="check-again-title">Still gone from Reddit?</h2>
        <p>
          Reddit sometimes shows a deleted item again later. Tidora can read back everything it deleted or replaced.
        </p>
      </header>
      <button type="button" class="button" disabled={reading} onClick={() => void startCheck()}>
        <RefreshCw size={15} aria-hidden="true" />
        Check again
      </button>
      {reading && (
        <div class="verification" role="status">
          <ProgressBar
            percent={total > 0 ? Math.min(100, Math.round((100 * checked) / total)) : 0}
            phase="running"
            label="Check progress"
          />
          <p>{`Checking: ${checked.toLocaleString("en-US")} of ${total.toLocaleString("en-US")} items read back.`}</p>
          {check.waiting && <p class="verification-waiting">{check.waiting}</p>}
        </div>
      )}
      {check.state === "failed" && <p class="field-error">{check.error ?? "The check did not finish."}</p>}
      {checkAgainProblem.value && <p class="field-error">{checkAgainProblem.value}</p>}
      {check.state === "done" && (
        <p role="status">
          {back.length === 0
            ? `All ${pluralize(checked, "item", "items")} Tidora changed are still as it left them.`
            : `${pluralize(back.length, "item came", "items came")} back out of ${checked.toLocaleString("en-US")} checked.`}
        </p>
      )}
      {back.length > 0 && (
        <>
          <button type="button" class="run-button" onClick={() => void runOverCameBack()}>
            Run again on these
          </button>
          <ol class="run-report-items" aria-label="Items that came back">
            {back.slice(0, SHOWN).map((entry) => (
              <li key={entry.itemId}>
                <strong>{`${entry.verdict === "visible" ? "Visible again" : "Text changed"}: ${entry.item?.type ?? "item"} ${entry.itemId}`}</strong>{" "}
                <span class="run-report-excerpt">{itemExcerpt(entry.item ?? undefined, 120)}</span>
              </li>
            ))}
          </ol>
        </>
      )}
    </section>
  );
}
