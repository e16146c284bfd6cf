import { TriangleExclamationPoint } from "../frame/icons.tsx";
import { useEffect, useRef } from "preact/hooks";
import type { RunConfirmation } from "./run-confirmation.ts";

export interface ConfirmRunDialogProps {
  confirmation: RunConfirmation;
  onConfirm: () => void;
  onCancel: () => void;
}

/**
 * A modal question before a live run: focus starts on "Cancel", Tab stays inside, Escape or a press
 * beside the dialog cancels, and the confirming button carries the action's own words.
 */
export function ConfirmRunDialog({ confirmation, onConfirm, onCancel }: ConfirmRunDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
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
    const buttons = [...dialog.current.querySelectorAll<HTMLElement>("button:not(:disabled)")];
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
        <div class="modal-actions">
          <button ref={cancel} type="button" class="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="button button-warning" onClick={onConfirm}>
            {confirmation.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
