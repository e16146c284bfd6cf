import { TriangleAlert } from "../kit/icons.tsx";
import { store } from "../state/store.ts";
import { coverageMessage, historyCoverage, traceCoverageMessage } from "./history-coverage.ts";
import { traceKind } from "../state/traces.ts";

/** Clean Up: says plainly when the loaded history may be incomplete, and what to do about it. */
export function HistoryCoverageNote() {
  const kind = traceKind.value;
  const message =
    kind === undefined ? coverageMessage(historyCoverage.value) : traceCoverageMessage(historyCoverage.value, kind);
  if (!message) return null;
  return (
    <div class="note note-warning history-coverage" role="status">
      <TriangleAlert size={16} aria-hidden="true" />
      <span>{message}</span>
      <button type="button" class="button button-small" onClick={() => (store.activeView.value = "accounts")}>
        Open Accounts
      </button>
    </div>
  );
}
