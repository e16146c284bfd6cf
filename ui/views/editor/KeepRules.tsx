import { computed } from "@preact/signals";
import { ShieldCheck } from "../kit/icons.tsx";
import { keptSummary } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import { locked } from "../state/editor-values.ts";
import { keepErrors, keepTexts, typeKeepField } from "../state/keep-state.ts";
import type { KeepTexts } from "../state/keep-state.ts";
import { Toggle } from "./Toggle.tsx";
import { traceKind } from "../state/traces.ts";
import { setKeepFlag } from "./update-job.ts";
import type { KeepFlag } from "./update-job.ts";
import "./keep.css";

interface KeepFieldProps {
  field: keyof KeepTexts;
  label: string;
  placeholder: string;
  error?: string;
  inputMode?: "numeric" | "text";
}

// Each a string, so a rebuilt plan or a new job re-renders a field only when its own text changes.
const keptSummaryText = computed(() => keptSummary(store.plan.value.kept));
const fieldTexts = {
  include: computed(() => keepTexts.value.include),
  exclude: computed(() => keepTexts.value.exclude),
  score: computed(() => keepTexts.value.score),
  age: computed(() => keepTexts.value.age),
};
const keepFlags = computed(() => {
  const keep = store.job.value.keep;
  return {
    keepSaved: keep?.keepSaved === true,
    keepGilded: keep?.keepGilded === true,
    keepDistinguished: keep?.keepDistinguished === true,
    keepUpvotes: keep?.keepUpvotes === true,
  };
});
const scoreError = computed(() => keepErrors.value.score);
const ageError = computed(() => keepErrors.value.age);

function KeepField({ field, label, placeholder, error, inputMode = "text" }: KeepFieldProps) {
  const id = `keep-${field}`;
  return (
    <div class="field">
      <label class="field-label" for={id}>
        {label}
      </label>
      <input
        id={id}
        type="text"
        inputMode={inputMode}
        placeholder={placeholder}
        value={fieldTexts[field].value}
        disabled={locked.value}
        aria-invalid={error !== undefined}
        aria-describedby={error !== undefined ? `${id}-error` : undefined}
        onInput={(event) => typeKeepField(field, event.currentTarget.value)}
      />
      {error !== undefined && (
        <span id={`${id}-error`} class="field-error" role="alert">
          {error}
        </span>
      )}
    </div>
  );
}

/** "What to keep": subreddits in and out, a score and an age, and the plan's kept counts. */
export function KeepRules() {
  const summary = keptSummaryText.value;
  return (
    <section class="keep-rules" aria-labelledby="keep-rules-title">
      <div class="keep-head">
        <h2 id="keep-rules-title">
          <ShieldCheck size={16} aria-hidden="true" />
          What to keep
        </h2>
        {summary !== "" && <span class="keep-summary">{summary}</span>}
      </div>
      <div class="field-row keep-fields">
        <KeepField field="include" label="Clean only these subreddits" placeholder="r/privacy, pics" />
        <KeepField field="exclude" label="Never clean these subreddits" placeholder="r/AskHistorians" />
        <KeepField
          field="score"
          label="Keep a score of at least"
          placeholder="e.g. 50"
          error={scoreError.value}
          inputMode="numeric"
        />
        <KeepField
          field="age"
          label="Keep items newer than (days)"
          placeholder="e.g. 30"
          error={ageError.value}
          inputMode="numeric"
        />
      </div>
      <KeepToggles />
    </section>
  );
}

// The rules that are a yes or no: for what the person wrote, what they saved and what carries an
// award or a moderator's mark; for votes, their upvotes.
function KeepToggles() {
  const kind = traceKind.value;
  const flags = keepFlags.value;
  const toggles: { flag: KeepFlag; label: string }[] =
    kind === undefined
      ? [
          { flag: "keepSaved", label: "Keep what I saved" },
          { flag: "keepGilded", label: "Keep awarded items" },
          { flag: "keepDistinguished", label: "Keep distinguished (moderator) items" },
        ]
      : kind === "vote"
        ? [{ flag: "keepUpvotes", label: "Keep my upvotes (clear only downvotes)" }]
        : [];
  if (toggles.length === 0) return null;
  return (
    <div class="keep-toggles">
      {toggles.map(({ flag, label }) => (
        <Toggle key={flag} label={label} on={flags[flag]} disabled={locked.value} onToggle={() => setKeepFlag(flag)} />
      ))}
    </div>
  );
}
