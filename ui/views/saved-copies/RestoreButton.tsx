import { Undo2 } from "../kit/icons.tsx";
import { canRestore } from "../../engine/index.ts";
import type { ArchiveRecord } from "../../engine/index.ts";
import { store } from "../state/store.ts";
import { loadedById, putOriginalBack } from "./restore-run.ts";

/** "Put the original text back" for a copy whose item was replaced but not deleted. */
export function RestoreButton({ record }: { record: ArchiveRecord }) {
  const current = loadedById.value.get(record.item.id);
  if (!canRestore(record, current)) return null;
  return (
    <button
      type="button"
      class="button button-quiet restore-button"
      disabled={store.busy.value}
      onClick={() => putOriginalBack([record])}
    >
      <Undo2 size={14} aria-hidden="true" />
      Put the original text back
    </button>
  );
}
