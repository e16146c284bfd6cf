import { HistoryCoverageNote } from "../accounts/HistoryCoverageNote.tsx";
import { CleanupEditor } from "../editor/CleanupEditor.tsx";
import { RunStatusLine } from "../run-display/RunStatusBox.tsx";
import { WorkPanel } from "../run-display/WorkPanel.tsx";

/** Clean Up: the editor beside the rail with the work panel, which stays in view. */
export function CleanUpScreen() {
  return (
    <div class="cleanup-layout">
      <HistoryCoverageNote />
      <CleanupEditor runStatus={<RunStatusLine />} />
      <aside class="rail cleanup-rail" aria-label="Run progress">
        <WorkPanel />
      </aside>
    </div>
  );
}
