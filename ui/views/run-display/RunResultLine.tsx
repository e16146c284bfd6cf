// A finished live run's outcome in one line, for the run status box and the work panel: the counts
// per outcome, how long it took, and a way to its report on Saved Copies.
import { openRunReport } from "../state/navigation.ts";
import type { RunResult } from "../state/run-types.ts";
import { durationText } from "./time-left.ts";

/** The outcome counts that are not zero, in a fixed order ("3 deleted", "1 replaced", ...). */
export function resultParts(result: RunResult): string[] {
  const unreplaceable = result.unreplaceable ?? 0;
  const withoutReplacement = result.action === "editDelete" ? unreplaceable : 0;
  const parts: [number, string][] = [
    [result.deleted - withoutReplacement, "deleted"],
    [withoutReplacement, "deleted without a replacement"],
    [result.replaced, "replaced"],
    [result.saved, "saved"],
    [result.action === "edit" ? unreplaceable : 0, "cannot be replaced"],
    [result.failed, "failed"],
  ];
  return parts.filter(([count]) => count > 0).map(([count, word]) => `${count} ${word}`);
}

/** The outcome line; its skipped count and report link open the run's report (Saved Copies without one). */
export function RunResultLine({ result }: { result: RunResult }) {
  const openReport = () => openRunReport(result.runId);
  const openSkipped = () => openRunReport(result.runId, "skipped");
  const parts = resultParts(result);
  return (
    <p class="run-result" role="status">
      {parts.length > 0 && <span>{parts.join(" · ")}</span>}
      {result.skipped > 0 && (
        <button type="button" class="link-button" onClick={openSkipped}>
          {`${result.skipped} skipped: see why`}
        </button>
      )}
      <span>{`took ${durationText(result.tookMs)}`}</span>
      <button type="button" class="link-button" onClick={openReport}>
        Run report
      </button>
    </p>
  );
}
