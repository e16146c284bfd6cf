import { useEffect } from "preact/hooks";
import { locked } from "../state/editor-values.ts";
import {
  accountPresets,
  choosePreset,
  chosenPresetId,
  deleteChosenPreset,
  loadPresets,
  presetBusy,
  presetError,
  presetLoadNote,
  presetName,
  renameChosenPreset,
  saveCurrentAsPreset,
} from "./preset-state.ts";
import "./keep.css";
import "./schedule.css";
import { SchedulePanel } from "./SchedulePanel.tsx";

/** Presets on Clean Up: pick one, save the current settings under a name, rename or delete one. */
export function PresetPicker() {
  useEffect(() => {
    void loadPresets();
  }, []);
  const disabled = locked.value || presetBusy.value;
  const chosen = chosenPresetId.value;
  const error = presetError.value;
  return (
    <section class="preset-picker" aria-label="Presets">
      <div class="preset-row">
        <div class="field">
          <label class="field-label" for="preset-choice">
            Preset
          </label>
          <select
            id="preset-choice"
            value={chosen}
            disabled={disabled}
            onChange={(event) => choosePreset(event.currentTarget.value)}
          >
            <option value="">{accountPresets.value.length === 0 ? "No presets yet" : "Choose a preset"}</option>
            {accountPresets.value.map((preset) => (
              <option key={preset.id} value={preset.id}>
                {preset.name}
              </option>
            ))}
          </select>
        </div>
        <div class="field">
          <label class="field-label" for="preset-name">
            Preset name
          </label>
          <input
            id="preset-name"
            type="text"
            placeholder="Old comments, keep the good ones"
            value={presetName.value}
            disabled={disabled}
            aria-invalid={error !== undefined}
            aria-describedby={error !== undefined ? "preset-error" : undefined}
            onInput={(event) => (presetName.value = event.currentTarget.value)}
          />
        </div>
        <div class="preset-buttons">
          <button
            type="button"
            class="button button-quiet"
            disabled={disabled}
            onClick={() => void saveCurrentAsPreset()}
          >
            Save as preset
          </button>
          <button
            type="button"
            class="button button-quiet"
            disabled={disabled || chosen === ""}
            onClick={() => void renameChosenPreset()}
          >
            Rename preset
          </button>
          <button
            type="button"
            class="button button-quiet"
            disabled={disabled || chosen === ""}
            onClick={() => void deleteChosenPreset()}
          >
            Delete preset
          </button>
        </div>
      </div>
      {presetLoadNote.value !== undefined && <span class="muted">{presetLoadNote.value}</span>}
      {error !== undefined && (
        <span id="preset-error" class="field-error" role="alert">
          {error}
        </span>
      )}
      <SchedulePanel />
    </section>
  );
}
