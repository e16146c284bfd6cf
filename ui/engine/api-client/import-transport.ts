// The import's transport: the chosen files go to the service in slices of bytes (never whole in
// the page, and a session cut short carries on from what the service has), then the service's
// progress is followed until it reads no more. The page decides what to show of it.

import { finishImport, getImportStatus, sendImportSlice, startImport } from "./import-endpoints";
import type { ImportStatus } from "./import-endpoints";

/** Bytes sent per request (the service takes at most 4 MB a slice). */
export const importSliceBytes = 2 * 1024 * 1024;

/** How often the service's progress is asked for while it reads. */
export const importPollMs = 1000;

/** How far the sending has come: bytes sent of all files, and the file under way. */
export interface ImportSending {
  sent: number;
  total: number;
  fileName: string;
}

/**
 * Sends `files` to a new import session (or the unfinished one for the same files, from where it
 * stopped), telling `onSent` after each slice, and answers the status once every file is sent and
 * the service has started reading. A refused slice throws the service's error.
 */
export async function sendExportFiles(
  files: readonly File[],
  onSent: (sending: ImportSending) => void,
  sliceBytes = importSliceBytes,
): Promise<ImportStatus> {
  const total = files.reduce((sum, file) => sum + file.size, 0);
  const session = await startImport(files.map((file) => ({ name: file.name, size: file.size })));
  let sent = session.files.reduce((sum, file) => sum + file.received, 0);
  for (const [index, file] of files.entries()) {
    let offset = session.files[index]?.received ?? 0;
    while (offset < file.size) {
      const end = Math.min(file.size, offset + sliceBytes);
      await sendImportSlice(session.importId, index, offset, file.slice(offset, end));
      sent += end - offset;
      offset = end;
      onSent({ sent, total, fileName: file.name });
    }
  }
  return finishImport(session.importId);
}

/** Whether the service is still at work on an import it has all the files of. */
export function importStillReading(status: ImportStatus): boolean {
  return status.phase === "reading" || status.phase === "hydrating";
}

/**
 * Asks for the import's status every `pollMs` while the service reads, telling `onStatus` each
 * answer, and resolves to the first one that is no longer reading (done, failed, or none).
 */
export async function followImport(
  onStatus: (status: ImportStatus) => void,
  pollMs = importPollMs,
): Promise<ImportStatus> {
  for (;;) {
    const status = await getImportStatus();
    onStatus(status);
    if (!importStillReading(status)) return status;
    await new Promise((resolve) => setTimeout(resolve, pollMs));
  }
}
