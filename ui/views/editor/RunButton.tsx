import { LoaderCircle, Play, Trash } from "lucide-preact";
import { startCleanup } from "../frame/store.ts";
import { runButton } from "./editor-values.ts";

/** The button that starts a preview or a live run; present while no run is working or paused. */
export function RunButton() {
  const state = runButton.value;
  if (!state.shown) return null;
  let mark = <Play size={16} aria-hidden="true" />;
  if (state.spinning) mark = <LoaderCircle size={16} class="spin" aria-hidden="true" />;
  else if (state.changesContent) mark = <Trash size={16} aria-hidden="true" />;
  return (
    <button
      type="button"
      class={state.changesContent ? "button start-run-button button-warning" : "button start-run-button button-primary"}
      disabled={state.disabled}
      onClick={startCleanup}
    >
      {mark}
      {state.label}
    </button>
  );
}
