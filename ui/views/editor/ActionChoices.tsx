import { Archive, Info, Replace, Trash, Eraser } from "../kit/icons.tsx";
import type { Icon as IconType } from "../kit/icons.tsx";
import type { CleanupAction } from "../../engine/index.ts";
import { actionLabels } from "../state/labels.ts";
import { locked } from "../state/editor-values.ts";
import { jobAction } from "../state/job-fields.ts";
import { setAction } from "./update-job.ts";
import { traceActionNames } from "../../engine/index.ts";
import { traceKind, traceTips } from "../state/traces.ts";

const choices: { action: CleanupAction; Icon: IconType; tip: string }[] = [
  { action: "archive", Icon: Archive, tip: "Keep a local copy without changing the original." },
  { action: "edit", Icon: Replace, tip: "Swap old text for a short removal note." },
  { action: "delete", Icon: Trash, tip: "Delete the content without replacing first." },
  { action: "editDelete", Icon: Eraser, tip: "Overwrite first, then remove the item." },
];

/** The four action cards; the job's action carries the active style. */
export function ActionChoices() {
  const current = jobAction.value;
  const disabled = locked.value;
  const kind = traceKind.value;
  if (kind !== undefined) return <TraceChoices kind={kind} current={current} disabled={disabled} />;
  return (
    <div class="action-choices" role="group" aria-label="What should Tidora do?">
      {choices.map(({ action, Icon, tip }) => (
        <button
          key={action}
          type="button"
          class={action === current ? "action-card active" : "action-card"}
          aria-pressed={action === current}
          aria-describedby={`action-tip-${action}`}
          disabled={disabled}
          onClick={() => setAction(action)}
        >
          <Icon size={18} aria-hidden="true" />
          <span class="action-title">{actionLabels[action]}</span>
          <Info size={14} class="action-info" aria-hidden="true" />
          <span id={`action-tip-${action}`} class="tooltip" role="tooltip">
            {tip}
          </span>
        </button>
      ))}
    </div>
  );
}

/**
 * A trace takes one change only, its undo: the cards are "Save copies" and the kind's undo ("Clear
 * votes", "Unsave", "Unhide"), which the job keeps as its delete action.
 */
function TraceChoices({
  kind,
  current,
  disabled,
}: {
  kind: keyof typeof traceActionNames;
  current: CleanupAction;
  disabled: boolean;
}) {
  const cards: { action: CleanupAction; Icon: IconType; label: string; tip: string }[] = [
    {
      action: "archive",
      Icon: Archive,
      label: actionLabels.archive,
      tip: "Keep a local copy without changing anything on Reddit.",
    },
    { action: "delete", Icon: Eraser, label: traceActionNames[kind], tip: traceTips[kind] },
  ];
  return (
    <div class="action-choices" role="group" aria-label="What should Tidora do?">
      {cards.map(({ action, Icon, label, tip }) => {
        const active = action === "archive" ? current === "archive" : current !== "archive";
        return (
          <button
            key={action}
            type="button"
            class={active ? "action-card active" : "action-card"}
            aria-pressed={active}
            aria-describedby={`action-tip-${action}`}
            disabled={disabled}
            onClick={() => setAction(action)}
          >
            <Icon size={18} aria-hidden="true" />
            <span class="action-title">{label}</span>
            <Info size={14} class="action-info" aria-hidden="true" />
            <span id={`action-tip-${action}`} class="tooltip" role="tooltip">
              {tip}
            </span>
          </button>
        );
      })}
    </div>
  );
}
