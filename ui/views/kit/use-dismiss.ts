// Desktop habits for a menu or pop-over: Escape closes it and gives focus back to the control that
// opened it; a press anywhere outside it closes it too.
import { useEffect } from "preact/hooks";

/** A ref, or anything with a `current` element (looked up when needed). */
export interface ElementRef {
  readonly current: HTMLElement | null;
}

/**
 * While `open`, closes on Escape (focus returns to `opener`) and on a pointer press outside both
 * `area` and `opener`. The listeners exist only while open.
 */
export function useDismiss(open: boolean, area: ElementRef, opener: ElementRef, close: () => void): void {
  useEffect(() => {
    if (!open) return undefined;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (area.current?.contains(target) === true || opener.current?.contains(target) === true);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      close();
      opener.current?.focus();
    };
    const onPointer = (event: Event) => {
      if (!inside(event.target)) close();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPointer);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPointer);
    };
  }, [open]);
}
