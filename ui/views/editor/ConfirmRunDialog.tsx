import { TriangleExclamationPoint } from "../kit/icons.tsx";
import { useEffect, useRef, useState } from "preact/hooks";
import { countText } from "../state/labels.ts";
import { typedCountMatches } from "./run-confirmation.ts";
import type { RunConfirmation } from "./run-confirmation.ts";
import type { RunSummaryLines } from "./run-summary.ts";
import "./confirm-run.css";

export interface ConfirmRunDialogProps {
  confirmation: RunConfirmation;
  onConfirm: () => void;
  onCancel: () => void;
}

/** What the run will do, in a few short lines. */
function Summary({ summary }: { summary: RunSummaryLines }) {
  return (
    <div class="run-summary" aria-label="What this run will do" role="group">
      <p>
        <strong>{summary.what}</strong>
        {summary.where !== "" && ` ${summary.where}`}
      </p>
      {summary.apart.length > 0 && (
        <ul class="run-summary-apart">
          {summary.apart.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      {summary.kept.length > 0 && (
        <ul class="run-summary-kept" aria-label="Kept out of this run">
          {summary.kept.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      <p class="muted">{summary.time}</p>
    </div>
  );
}

/**
 * A modal question before a live run: what the run will do, then the question. Focus starts on
 * "Cancel", Tab stays inside, Escape or a press beside the dialog cancels, and the confirming
 * button carries the action's own words. A large run is confirmed by typing its number of items.
 */
export function ConfirmRunDialog({ confirmation, onConfirm, onCancel }: ConfirmRunDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const [typed, setTyped] = useState("");
  const needed = confirmation.typeCount;
  const confirmed = needed === undefined || typedCountMatches(typed, needed);
  useEffect(() => {
    cancel.current?.focus();
  }, []);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
      return;
    }
    if (event.key !== "Tab" || !dialog.current) return;
    const buttons = [...dialog.current.querySelectorAll<HTMLElement>("button:not(:disabled), input")];
    const first = buttons[0];
    const last = buttons[buttons.length - 1];
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };
  return (
    <div
      class="modal-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div
        ref={dialog}
        class="modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirm-run-question"
        aria-describedby="confirm-run-detail"
        onKeyDown={onKeyDown}
      >
        <div class="modal-head">
          <TriangleExclamationPoint size={20} aria-hidden="true" />
          <h2 id="confirm-run-question">{confirmation.question}</h2>
        </div>
        <p id="confirm-run-detail" class="muted">
          {confirmation.detail}
        </p>
        {confirmation.summary && <Summary summary={confirmation.summary} />}
        {needed !== undefined && (
          <label class="confirm-count">
            <span>{`This run changes ${countText(needed)} items. Type ${countText(needed)} to start it.`}</span>
            <input
              type="text"
              inputMode="numeric"
              autoComplete="off"
              value={typed}
              onInput={(event) => setTyped(event.currentTarget.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && confirmed) onConfirm();
              }}
            />
          </label>
        )}
        <div class="modal-actions">
          <button ref={cancel} type="button" class="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="button button-warning" disabled={!confirmed} onClick={onConfirm}>
            {confirmation.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
