import { Undo2 } from "../kit/icons.tsx";
import { restorableCopies } from "../../engine/index.ts";
import type { ArchiveRecord } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import { loadedById, putOriginalBack } from "./restore-run.ts";

/** Puts the original text back for every shown copy whose item can take it, as one run. */
export function RestoreShown({ records }: { records: readonly ArchiveRecord[] }) {
  const byId = loadedById.value;
  const copies = restorableCopies(records, (id) => byId.get(id));
  if (copies.length < 2) return null;
  return (
    <button
      type="button"
      class="button button-quiet"
      disabled={store.busy.value}
      onClick={() => putOriginalBack(copies)}
    >
      <Undo2 size={16} aria-hidden="true" />
      {`Put the original text back for the ${copies.length} shown`}
    </button>
  );
}
