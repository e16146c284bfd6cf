// The local API service's import of Reddit's data export: a session that takes the chosen files
// in slices, then reads them and reads every item back from Reddit, reporting its progress.

import { localApiRequest } from "./request";
import type { JsonObject } from "./types";

/** One chosen file as the import session knows it. */
export interface ImportFile extends JsonObject {
  name: string;
  size: number;
  received: number;
}

/** `/api/reddit/import/status`: the newest import and how far it has come. */
export interface ImportStatus extends JsonObject {
  /** none, receiving, reading, hydrating, done or failed. */
  phase: string;
  importId?: number;
  files?: ImportFile[];
  rowsRead?: number;
  rows?: number;
  skipped?: number;
  problems?: string[];
  problemCount?: number;
  /** A line for each chosen file that was left out (not part of the export), saying which. */
  ignored?: string[];
  total?: number;
  checked?: number;
  etaSeconds?: number;
  waiting?: string;
  error?: string;
  inventory?: Record<string, number>;
}

/** What starting (or resuming) an import session answers. */
export interface ImportSession extends JsonObject {
  importId: number;
  files: ImportFile[];
  resumed: boolean;
}

function post(path: string, body: unknown): Promise<JsonObject> {
  return localApiRequest(path, { method: "POST", body: JSON.stringify(body) });
}

/** POST `/api/reddit/import/start`: a session for these files, or the unfinished one for the same files. */
export function startImport(files: { name: string; size: number }[]): Promise<ImportSession> {
  return post("/api/reddit/import/start", { files }) as Promise<ImportSession>;
}

/**
 * POST `/api/reddit/import/slice`: the slice's bytes as the body (`application/octet-stream`), its
 * place (import, file index, first byte's offset) in the address.
 */
export function sendImportSlice(importId: number, file: number, offset: number, bytes: Blob): Promise<JsonObject> {
  const place = new URLSearchParams({ importId: String(importId), file: String(file), offset: String(offset) });
  return localApiRequest(`/api/reddit/import/slice?${place.toString()}`, {
    method: "POST",
    body: bytes,
    headers: { "Content-Type": "application/octet-stream" },
  });
}

/** POST `/api/reddit/import/finish`: every file is sent; the service starts reading. */
export function finishImport(importId: number): Promise<ImportStatus> {
  return post("/api/reddit/import/finish", { importId }) as Promise<ImportStatus>;
}

/** GET `/api/reddit/import/status`. */
export function getImportStatus(): Promise<ImportStatus> {
  return localApiRequest<ImportStatus>("/api/reddit/import/status");
}
