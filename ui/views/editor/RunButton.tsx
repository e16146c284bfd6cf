import { useSignal, useSignalEffect } from "@preact/signals";
import { LoaderCircle, Play, Trash } from "../kit/icons.tsx";
import { useRef } from "preact/hooks";
import { startCleanup, store } from "../state/store.ts";
import { ConfirmRunDialog } from "./ConfirmRunDialog.tsx";
import { planCount, planTypeCounts, previewReady, runButton } from "../state/editor-values.ts";
import { runConfirmation } from "./run-confirmation.ts";
import type { RunConfirmation } from "./run-confirmation.ts";

/**
 * The button that starts a preview or a live run; present while no run is working or paused. A live
 * run that replaces or deletes asks first, once; after a preview the button scrolls into view, as
 * the next press is the live run.
 */
export function RunButton() {
  const state = runButton.value;
  const asking = useSignal<RunConfirmation | undefined>(undefined);
  const button = useRef<HTMLButtonElement>(null);
  useSignalEffect(() => {
    if (previewReady.value) requestAnimationFrame(() => button.current?.scrollIntoView?.({ block: "nearest" }));
  });
  if (!state.shown) return null;
  let mark = <Play size={16} aria-hidden="true" />;
  if (state.spinning) mark = <LoaderCircle size={16} class="spin" aria-hidden="true" />;
  else if (state.changesContent) mark = <Trash size={16} aria-hidden="true" />;
  const press = () => {
    const question = runConfirmation(
      store.job.value,
      state.changesContent,
      planTypeCounts.value,
      planCount.value,
      store.selectedAccount.value,
      store.plan.value,
    );
    if (question) asking.value = question;
    else startCleanup();
  };
  const answer = (go: boolean) => {
    asking.value = undefined;
    if (go) startCleanup();
    // Focus stays with the run: on the button after Cancel, on the run status box once it started.
    requestAnimationFrame(() => {
      if (button.current?.isConnected) button.current.focus();
      else document.querySelector<HTMLElement>(".run-status-box")?.focus();
    });
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        class={
          state.changesContent ? "button start-run-button button-warning" : "button start-run-button button-primary"
        }
        disabled={state.disabled}
        onClick={press}
      >
        {mark}
        {state.label}
      </button>
      {asking.value && (
        <ConfirmRunDialog confirmation={asking.value} onConfirm={() => answer(true)} onCancel={() => answer(false)} />
      )}
    </>
  );
}
