// Presets as the editor holds them: the list from the service, the chosen one, the typed name and
// the message by the name field. Picking a preset puts its filters, keep rules and action into the
// job; the account stays the one chosen when the preset names none.
import { computed, signal } from "@preact/signals";
import { deletePreset, listPresets, renamePreset, savePreset } from "../../engine/index.ts";
import type { CleanupJob, Preset } from "../../engine/index.ts";
import { onStoreReset, store } from "../state/store.ts";

export const presets = signal<Preset[]>([]);
/** The presets of the account the job is for: each account keeps its own. */
export const accountPresets = computed(() => {
  const account = store.job.value.filters.accountId;
  return presets.value.filter((preset) => (preset.accountId ?? preset.job.filters?.accountId ?? "") === account);
});
export const chosenPresetId = signal("");
export const presetName = signal("");
export const presetError = signal<string | undefined>(undefined);
export const presetBusy = signal(false);
/** Why the list could not be read, shown quietly: the editor works without presets. */
export const presetLoadNote = signal<string | undefined>(undefined);

onStoreReset(() => {
  presets.value = [];
  chosenPresetId.value = "";
  presetName.value = "";
  presetError.value = undefined;
  presetLoadNote.value = undefined;
});

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** What a preset keeps of the job: everything but its id and the preview switch. */
export function presetSettings(job: CleanupJob): Partial<CleanupJob> {
  const { id: _id, dryRun: _dryRun, ...settings } = job;
  return settings;
}

/** Reads the presets from the service; a failure leaves the list empty with a quiet note. */
export async function loadPresets(): Promise<void> {
  try {
    presets.value = await listPresets();
    presetLoadNote.value = undefined;
  } catch (error) {
    presetLoadNote.value = `Presets could not be read: ${messageOf(error)}`;
  }
}

/** Puts the preset's settings into the job. */
export function choosePreset(id: string): void {
  chosenPresetId.value = id;
  presetError.value = undefined;
  const preset = presets.value.find((entry) => entry.id === id);
  if (preset === undefined) return;
  presetName.value = preset.name;
  const job = store.job.value;
  const settings = preset.job;
  const filters = { ...job.filters, ...(settings.filters ?? {}) };
  if (filters.accountId === "") filters.accountId = job.filters.accountId;
  store.job.value = { ...job, ...settings, id: job.id, dryRun: job.dryRun, filters };
}

async function act(work: () => Promise<void>): Promise<void> {
  presetBusy.value = true;
  presetError.value = undefined;
  try {
    await work();
    presets.value = await listPresets();
  } catch (error) {
    presetError.value = messageOf(error);
  } finally {
    presetBusy.value = false;
  }
}

/** Saves the current settings under the typed name. */
export function saveCurrentAsPreset(): Promise<void> {
  return act(async () => {
    const saved = await savePreset(presetName.value, presetSettings(store.job.value));
    chosenPresetId.value = saved.id;
  });
}

/** Renames the chosen preset to the typed name. */
export function renameChosenPreset(): Promise<void> {
  return act(async () => {
    await renamePreset(chosenPresetId.value, presetName.value);
  });
}

/** Deletes the chosen preset; the job stays as it is. */
export function deleteChosenPreset(): Promise<void> {
  return act(async () => {
    await deletePreset(chosenPresetId.value);
    chosenPresetId.value = "";
    presetName.value = "";
  });
}
