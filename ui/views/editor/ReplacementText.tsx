import { characterCount, defaultReplacementText, replacementLimitFor } from "../../engine/index.ts";
import { locked } from "../state/editor-values.ts";
import { filterContentType, jobAction, jobReplacementText, jobVaryText } from "../state/job-fields.ts";
import { replacementError, setReplacementText, setVaryText } from "../state/keep-state.ts";
import { Toggle } from "./Toggle.tsx";
import { traceKind } from "../state/traces.ts";
import "./keep.css";

/** The text written over each item, with its length against Reddit's limit; only when text is replaced. */
export function ReplacementText() {
  const action = jobAction.value;
  // A trace run writes no text: its one change is the trace's undo.
  if ((action !== "edit" && action !== "editDelete") || traceKind.value !== undefined) return null;
  const text = jobReplacementText.value;
  const varyText = jobVaryText.value;
  const disabled = locked.value;
  const error = replacementError.value;
  const limit = replacementLimitFor(filterContentType.value);
  const count = characterCount(text);
  return (
    <section class="replacement-text">
      <div class="field">
        <label class="field-label" for="replacement-text">
          Replacement text
        </label>
        <textarea
          id="replacement-text"
          rows={2}
          value={text}
          disabled={disabled}
          aria-invalid={error !== undefined}
          aria-describedby="replacement-count"
          onInput={(event) => setReplacementText(event.currentTarget.value)}
        />
        <div class="replacement-foot">
          <span id="replacement-count" class={count > limit ? "char-count over" : "char-count"}>
            {`${count.toLocaleString("en-US")} / ${limit.toLocaleString("en-US")} characters`}
          </span>
          {text !== defaultReplacementText && (
            <button
              type="button"
              class="button button-quiet"
              disabled={disabled}
              onClick={() => setReplacementText(defaultReplacementText)}
            >
              Use the default
            </button>
          )}
        </div>
        {error !== undefined && (
          <span class="field-error" role="alert">
            {error}
          </span>
        )}
      </div>
      <Toggle
        label="Vary the text slightly per item"
        on={varyText}
        disabled={disabled}
        onToggle={() => setVaryText(!varyText)}
      />
    </section>
  );
}
