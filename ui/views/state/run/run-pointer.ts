// The one value a live run keeps in the webview's local storage: a small pointer to its run in
// the service's ledger, so a later page knows which run this computer left unfinished. The ledger
// holds everything else; a pointer that cannot be read or is damaged counts as none.

/** The local-storage key of the pointer. */
export const RUN_POINTER_KEY = "tidora.runLedgerPointer";

/** What the pointer holds. */
export interface RunPointer {
  runId: number;
  jobId: string;
}

/** The stored pointer, or undefined when there is none or it is damaged. */
export function readRunPointer(storage: Storage | undefined): RunPointer | undefined {
  try {
    const text = storage?.getItem(RUN_POINTER_KEY);
    if (!text) return undefined;
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return undefined;
    const { runId, jobId } = value as Record<string, unknown>;
    if (typeof runId !== "number" || !Number.isInteger(runId) || runId <= 0 || typeof jobId !== "string")
      return undefined;
    return { runId, jobId };
  } catch {
    return undefined;
  }
}

/** Stores the pointer; a storage that refuses it loses nothing, since the ledger has the run. */
export function writeRunPointer(storage: Storage | undefined, pointer: RunPointer): void {
  try {
    storage?.setItem(RUN_POINTER_KEY, JSON.stringify(pointer));
  } catch {
    // The ledger holds the run; the pointer is only a hint.
  }
}

export function removeRunPointer(storage: Storage | undefined): void {
  try {
    storage?.removeItem(RUN_POINTER_KEY);
  } catch {
    // Nothing to do: a storage that cannot change holds no pointer this page wrote.
  }
}
