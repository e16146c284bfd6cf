// Keyboard focus and scrolling that follow the run. Preview, Pause, Stop and Resume each take away
// the button that was pressed; without help focus would fall back to the page and the next Tab
// would start again from the top. While focus is with the run (on its buttons or its status box)
// and the run's phase changes, focus moves to the control the person needs next. When a run starts
// working its status box is scrolled into view, so its progress is on screen in a short window.
import { effect } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { isWorkingPhase } from "../state/run-types.ts";
import type { RunStatus } from "../state/run-types.ts";
import { store } from "../state/store.ts";

const RUN_AREA = ".run-status-box, .start-run-button";

function find(selector: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(selector);
}

/** The control that takes focus after the run reaches `status`. */
export function nextRunControl(status: RunStatus): HTMLElement | null {
  if (status.phase === "paused") return find('[data-run-control="resume"]:enabled') ?? find(".run-status-box");
  if (isWorkingPhase(status.phase)) {
    // Pause is the next step of a live run; a preview, or a run already pausing, has its box.
    if (status.mode === "apply" && !status.pauseRequested) return find('[data-run-control="pause"]');
    return find(".run-status-box");
  }
  return find(".start-run-button:enabled") ?? find(".run-status-box");
}

/** Installs the focus and scroll rules for as long as the editor is shown. */
export function useRunFocus(): void {
  const withRun = useRef({ current: false, lastPhase: store.runStatus.peek().phase }).current;
  useEffect(() => {
    const onFocusIn = (event: FocusEvent) => {
      withRun.current = event.target instanceof Element && event.target.closest(RUN_AREA) !== null;
    };
    // Focus that goes nowhere while its element stays on the page was sent away by the person.
    const onFocusOut = (event: FocusEvent) => {
      const left = event.target;
      if (event.relatedTarget !== null || !(left instanceof Element)) return;
      setTimeout(() => {
        if (left.isConnected && document.activeElement === document.body) withRun.current = false;
      }, 0);
    };
    document.addEventListener("focusin", onFocusIn);
    document.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("focusin", onFocusIn);
      document.removeEventListener("focusout", onFocusOut);
    };
  }, []);
  useEffect(
    () =>
      effect(() => {
        const status = store.runStatus.value;
        const startedWorking = isWorkingPhase(status.phase) && !isWorkingPhase(withRun.lastPhase);
        withRun.lastPhase = status.phase;
        requestAnimationFrame(() => {
          const box = find(".run-status-box");
          if (startedWorking) box?.scrollIntoView?.({ block: "nearest" });
          const active = document.activeElement;
          const lost = active === null || active === document.body || !active.isConnected;
          if (!withRun.current || !(lost || active === box)) return;
          const next = nextRunControl(status);
          if (next !== null && next !== active) next.focus();
        });
      }),
    [],
  );
}
