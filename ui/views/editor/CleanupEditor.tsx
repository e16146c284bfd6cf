import { useSignal } from "@preact/signals";
import type { ComponentChildren } from "preact";
import { store } from "../state/store.ts";
import { ServiceNotice } from "../kit/ServiceNotice.tsx";
import { ActionChoices } from "./ActionChoices.tsx";
import { breakdownText, countLabel, historyProgressText, locked } from "../state/editor-values.ts";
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
import { useRunFocus } from "./run-focus.ts";
import { Toggle } from "./Toggle.tsx";
import { jobArchiveFirst, jobDryRun } from "../state/job-fields.ts";
import { toggleJobFlag } from "./update-job.ts";

function initialCalendarMonth(): Date {
  const day = parseFilterDate(store.job.peek().filters.from) ?? new Date();
  return new Date(day.getFullYear(), day.getMonth(), 1);
}

// The lines under the title: the matches by type, and the history load's progress while it runs.
function MatchLines() {
  const breakdown = breakdownText.value;
  const progress = historyProgressText.value;
  return (
    <>
      {breakdown !== "" && <p class="muted breakdown">{`${breakdown} match the current filters.`}</p>}
      {progress !== undefined && (
        <p class="muted history-progress" role="status">
          {progress}
        </p>
      )}
    </>
  );
}

function RunToggles() {
  const disabled = locked.value;
  return (
    <div class="toggles">
      <Toggle
        label="Preview before changing anything"
        on={jobDryRun.value}
        disabled={disabled}
        onToggle={() => toggleJobFlag("dryRun")}
      />
      <Toggle
        label="Save a copy first"
        on={jobArchiveFirst.value}
        disabled={disabled}
        onToggle={() => toggleJobFlag("archiveFirst")}
      />
    </div>
  );
}

/**
 * The cleanup editor: the form that composes the job, the run button and the matching items. Each
 * part reads only the values it shows, so a keystroke re-renders the parts it changes, not the form.
 * `runStatus` is the run's status, drawn by the run display and placed here by the frame, above the
 * run button it stands in for while a run works.
 */
export function CleanupEditor({ runStatus }: { runStatus?: ComponentChildren }) {
  // The editor's own state lives only while Clean Up is shown.
  const moreOpen = useSignal(false);
  const openCalendar = useSignal<RangeEnd | undefined>(undefined);
  const calendarMonth = useSignal(initialCalendarMonth());
  const page = useSignal<ListPage>({ key: "", index: 0 });
  useRunFocus();

  return (
    <section class="panel editor">
      <div class="editor-head">
        <h1>Choose what to clean</h1>
        {/* The signal itself, so a new count changes only this text. */}
        <span class="count-label">{countLabel}</span>
      </div>
      <MatchLines />
      <PresetPicker />
      <FilterFields moreOpen={moreOpen} openCalendar={openCalendar} calendarMonth={calendarMonth} />
      <KeepRules />
      <p class="question">What should we do with matches?</p>
      <ActionChoices />
      <ReplacementText />
      <RunToggles />
      <EditorNotes />
      {/* Beside the run it concerns, where Resume is. */}
      <ServiceNotice />
      {runStatus}
      <RunButton />
      <MatchingItems page={page} />
      <KeptView />
    </section>
  );
}
