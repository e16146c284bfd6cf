import { useSignal } from "@preact/signals";
import { typeBreakdown } from "../state/labels.ts";
import { store } from "../state/store.ts";
import { ServiceNotice } from "../frame/ServiceNotice.tsx";
import { RunStatusBox } from "../run-display/RunStatusBox.tsx";
import { ActionChoices } from "./ActionChoices.tsx";
import { countLabel, historyProgressText, locked, planTypeCounts } from "./editor-values.ts";
import { EditorNotes } from "./EditorNotes.tsx";
import { parseFilterDate } from "../state/filter-dates.ts";
import { FilterFields } from "./FilterFields.tsx";
import { KeepRules } from "./KeepRules.tsx";
import { KeptView } from "./KeptView.tsx";
import { PresetPicker } from "./PresetPicker.tsx";
import { ReplacementText } from "./ReplacementText.tsx";
import { MatchingItems } from "./MatchingItems.tsx";
import type { ListPage } from "./MatchingItems.tsx";
import type { RangeEnd } from "./range-choice.ts";
import { RunButton } from "./RunButton.tsx";
import { Toggle } from "./Toggle.tsx";
import { toggleJobFlag } from "./update-job.ts";

function initialCalendarMonth(): Date {
  const day = parseFilterDate(store.job.peek().filters.from) ?? new Date();
  return new Date(day.getFullYear(), day.getMonth(), 1);
}

/** The cleanup editor: the form that composes the job, the run button and the matching items. */
export function CleanupEditor() {
  // The editor's own state lives only while Clean Up is shown.
  const moreOpen = useSignal(false);
  const openCalendar = useSignal<RangeEnd | undefined>(undefined);
  const calendarMonth = useSignal(initialCalendarMonth());
  const page = useSignal<ListPage>({ key: "", index: 0 });

  const job = store.job.value;
  const breakdown = typeBreakdown(planTypeCounts.value, job.filters.service);
  const disabled = locked.value;
  return (
    <section class="panel editor">
      <div class="editor-head">
        <h1>Choose what to clean</h1>
        <span class="count-label">{countLabel.value}</span>
      </div>
      {breakdown !== "" && <p class="muted breakdown">{`${breakdown} match the current filters.`}</p>}
      {historyProgressText.value !== undefined && (
        <p class="muted history-progress" role="status">
          {historyProgressText.value}
        </p>
      )}
      <PresetPicker />
      <FilterFields moreOpen={moreOpen} openCalendar={openCalendar} calendarMonth={calendarMonth} />
      <KeepRules />
      <p class="question">What should we do with matches?</p>
      <ActionChoices />
      <ReplacementText />
      <div class="toggles">
        <Toggle
          label="Preview before changing anything"
          on={job.dryRun}
          disabled={disabled}
          onToggle={() => toggleJobFlag("dryRun")}
        />
        <Toggle
          label="Save a copy first"
          on={job.archiveFirst}
          disabled={disabled}
          onToggle={() => toggleJobFlag("archiveFirst")}
        />
      </div>
      <EditorNotes />
      {/* Beside the run it concerns, where Resume is. */}
      <ServiceNotice />
      {store.runStatus.value.phase !== "idle" && <RunStatusBox />}
      <RunButton />
      <MatchingItems page={page} />
      <KeptView />
    </section>
  );
}
