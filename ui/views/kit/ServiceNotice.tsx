import { CircleAlert, LoaderCircle, X } from "./icons.tsx";
import { dismissServiceNotice, serviceFailure, serviceState } from "../state/service-watch.ts";
import { store } from "../state/store.ts";

/** Says in words that the local service stopped, and, once it is back, how to go on. */
export function ServiceNotice() {
  const state = serviceState.value;
  const failure = serviceFailure.value;
  // Down for good: ServiceFailureNotice says it above every screen.
  if (state === "down" && failure !== undefined) return null;
  if (state === "down") {
    return (
      <p class="note note-warning service-notice" role="status">
        <LoaderCircle size={16} class="spin" aria-hidden="true" />
        <span>Tidora's local service stopped. Waiting for it to start again.</span>
      </p>
    );
  }
  if (state !== "back") return null;
  const status = store.runStatus.value;
  const resumable = status.phase === "paused" && store.pausedRun.value !== undefined;
  return (
    <p class="note note-warning service-notice" role="status">
      <CircleAlert size={16} aria-hidden="true" />
      <span>
        {resumable && !status.resumesByItself
          ? "Tidora's local service stopped; it was restarted. Resume to go on."
          : "Tidora's local service stopped; it was restarted."}
      </span>
      <button type="button" class="icon-button note-dismiss" aria-label="Dismiss" onClick={dismissServiceNotice}>
        <X size={14} aria-hidden="true" />
      </button>
    </p>
  );
}

/**
 * Above every screen once the desktop shell gave up starting the local service: its last error and
 * the way out (which file or folder to move), since nothing else on the page can work.
 */
export function ServiceFailureNotice() {
  const failure = serviceFailure.value;
  if (serviceState.value !== "down" || failure === undefined) return null;
  return (
    <div class="note note-danger service-notice service-failure" role="alert">
      <CircleAlert size={16} aria-hidden="true" />
      <div>
        <strong>Tidora's local service stopped and is not started again.</strong>
        <p>{failure.error}</p>
        <p>{failure.wayOut}</p>
      </div>
    </div>
  );
}
