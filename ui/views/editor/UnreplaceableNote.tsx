// The plan's word on posts Reddit never lets anyone edit (link, image, video and gallery posts),
// said before anything runs: a Replace + delete job deletes them without a replacement, or leaves
// them when the person chooses so; a Replace-only job leaves them and counts them apart.
import { computed } from "@preact/signals";
import { TriangleExclamationPoint } from "../kit/icons.tsx";
import { unreplaceableNoun, unreplaceableTotal } from "../../engine/index.ts";
import { countText } from "../state/labels.ts";
import { store } from "../state/store.ts";
import { locked } from "../state/editor-values.ts";
import { setUnreplaceable } from "./update-job.ts";

/** The sentence of the note and the choice it offers, or none when no such post is selected. */
export const unreplaceableNote = computed(() => {
  const counts = store.plan.value.unreplaceable;
  const job = store.job.value;
  const total = counts ? unreplaceableTotal(counts) : 0;
  if (!counts || total === 0 || (job.action !== "edit" && job.action !== "editDelete")) return undefined;
  const lead = `${countText(total)} ${unreplaceableNoun(counts, total)} cannot be replaced;`;
  if (job.action === "edit") {
    return { text: `${lead} they will be left as they are and counted as cannot be replaced.`, choice: undefined };
  }
  if (job.unreplaceable === "leave") {
    return {
      text: `${lead} they will be left on Reddit.`,
      choice: { label: "Delete them without a replacement instead", to: "delete" as const },
    };
  }
  return {
    text: `${lead} they will be deleted without a replacement.`,
    choice: { label: "Leave them on Reddit instead", to: "leave" as const },
  };
});

export function UnreplaceableNote() {
  const note = unreplaceableNote.value;
  if (note === undefined) return null;
  return (
    <div class="note note-warning unreplaceable-note" role="status">
      <TriangleExclamationPoint size={16} aria-hidden="true" />
      <span>{note.text}</span>
      {note.choice && (
        <button
          type="button"
          class="link-button"
          disabled={locked.value}
          onClick={() => setUnreplaceable(note.choice.to)}
        >
          {note.choice.label}
        </button>
      )}
    </div>
  );
}
