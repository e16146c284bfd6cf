import { Eraser, ShieldCheck } from "./icons.tsx";
import { locked } from "../state/editor-values.ts";
import { keepItem } from "../state/keep-state.ts";

/**
 * The per-item keep switch of the matching list and a finished preview's rows. Its name is the
 * item's state, "Will be cleaned" or "Kept", so a screen reader says what will happen to the item,
 * and its hint says what pressing does.
 */
export function KeepToggle({ itemId, kept }: { itemId: string; kept: boolean }) {
  return (
    <button
      type="button"
      class={kept ? "keep-toggle is-kept" : "keep-toggle"}
      aria-pressed={kept}
      title={kept ? "Clean this one again" : "Keep this one"}
      disabled={locked.value}
      onClick={() => keepItem(itemId, !kept)}
    >
      {kept ? <ShieldCheck size={14} aria-hidden="true" /> : <Eraser size={14} aria-hidden="true" />}
      {kept ? "Kept" : "Will be cleaned"}
    </button>
  );
}
