// Calls of presets and saved-copy exports. Presets are named cleanup settings kept by the service;
// exports are streamed files of the saved copies.

import type { CleanupJob } from "../records";
import { localApiDownload, localApiRequest } from "./request";
import type { JsonObject } from "./types";
import { requireList } from "./endpoints";

/** A named set of filters, keep rules and action, as the service keeps it. */
export interface Preset extends JsonObject {
  /** "preset-<n>". */
  id: string;
  name: string;
  /** The job's settings; a preset never carries a job id or the preview switch that matters. */
  job: Partial<CleanupJob>;
  /** The account whose preset it is (the one its filters named when saved); "" for none. */
  accountId?: string;
  createdAt: string;
  updatedAt: string;
}

/** The forms an export can take. */
export type ExportFormat = "json" | "csv" | "html";

const post = (body: unknown) => ({ method: "POST", body: JSON.stringify(body) });

/** GET `/api/presets`: every preset, by name; with `accountId`, only that account's. */
export async function listPresets(accountId?: string): Promise<Preset[]> {
  const query = accountId === undefined ? "" : `?account=${encodeURIComponent(accountId)}`;
  return requireList<Preset>(await localApiRequest(`/api/presets${query}`), "presets", "presets");
}

/** POST `/api/presets`: saves the settings under a new name; a name already taken throws its message. */
export function savePreset(name: string, job: Partial<CleanupJob>): Promise<Preset> {
  return localApiRequest<Preset>("/api/presets", post({ name, job }));
}

/** POST `/api/presets/<id>/rename`. */
export function renamePreset(id: string, name: string): Promise<Preset> {
  return localApiRequest<Preset>(`/api/presets/${encodeURIComponent(id)}/rename`, post({ name }));
}

/** POST `/api/presets/<id>/delete`. */
export async function deletePreset(id: string): Promise<void> {
  await localApiRequest(`/api/presets/${encodeURIComponent(id)}/delete`, post({}));
}

/**
 * GET `/api/archive/export`: the saved copies (those the search `query` finds among the accounts
 * whose id starts with `accountPrefix`, or all) as one file.
 */
export function exportSavedCopies(format: ExportFormat, query = "", accountPrefix = ""): Promise<Blob> {
  const params = new URLSearchParams({ format });
  if (query.trim() !== "") params.set("q", query.trim());
  if (accountPrefix !== "") params.set("account", accountPrefix);
  return localApiDownload(`/api/archive/export?${params.toString()}`);
}
