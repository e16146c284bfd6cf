// Noticing that the local service went away and came back. When a request finds no service at all,
// the page asks the service at once whether it answers: one failed request is not a stopped service
// (the browser itself can fail a request). Only when that question finds no service either does the
// page say the service stopped, and it asks again every second until the service answers; then it
// refreshes the Reddit connection (a restarted service may have lost an in-memory sign-in) and says
// in words what happened, so that the person knows why the run stopped; once a run works again or
// ends after that (it went on by itself, or Resume was pressed), the notice has said its part and goes.
import { effect, signal } from "@preact/signals";
import { getRedditStatus, readServiceFailure, type ServiceFailure } from "../../engine/index.ts";
import { addLog, isNetworkFailure, onNetworkFailure } from "./activity.ts";
import { refreshReddit } from "./refresh-reddit.ts";
import { onStoreReset, store } from "./store.ts";

/** "down" while the service does not answer; "back" once it answered again; "up" otherwise. */
export type ServiceState = "up" | "down" | "back";

export const serviceState = signal<ServiceState>("up");

/**
 * Why the service is down for good, once the desktop shell stopped starting it again (its last
 * error and the way out); undefined while it may still come back.
 */
export const serviceFailure = signal<ServiceFailure | undefined>(undefined);

/** How often the page asks whether the service is back. */
export const serviceRetryMs = 1000;

let timer: ReturnType<typeof setTimeout> | undefined;
let watching = false;
/**
 * The service answered once since the page started, so a later silence means it stopped; before
 * the first answer a silence is only a service still starting.
 */
let answeredBefore = false;
/**
 * Whether the service had answered when the current watch began. A request of a service still
 * starting can fail while a parallel one succeeds; that later success must not make the watch's
 * own first answer count as a restart.
 */
let answeredWhenLost = false;

async function check(): Promise<void> {
  timer = undefined;
  try {
    await getRedditStatus();
  } catch (failure) {
    if (watching && isNetworkFailure(failure)) {
      serviceState.value = "down";
      timer = setTimeout(() => void check(), serviceRetryMs);
      // The shell knows when it gave up; asking costs nothing while the page waits anyway.
      const known = await readServiceFailure();
      if (watching && serviceState.value === "down" && known?.error !== serviceFailure.value?.error) {
        serviceFailure.value = known;
        if (known !== undefined) addLog("error", `Tidora's local service stopped: ${known.error} ${known.wayOut}`);
      }
    } else if (watching) {
      stopQuietly();
    }
    return;
  }
  if (!watching) return;
  // The service answered the first question: it never stopped, so there is nothing to say.
  if (serviceState.value !== "down") return stopQuietly();
  watching = false;
  serviceFailure.value = undefined;
  const restarted = answeredWhenLost;
  // A restarted service may have lost an in-memory sign-in: read the connection before saying so.
  await refreshReddit(true);
  if (serviceState.value !== "down") return;
  serviceState.value = restarted ? "back" : "up";
  if (restarted) addLog("warning", "Tidora's local service stopped; it was restarted.");
}

function stopQuietly(): void {
  watching = false;
  if (serviceState.value === "down") serviceState.value = "up";
}

/** Starts asking for the service once a request found it gone; one watch at a time. */
export function noticeServiceGone(): void {
  if (watching) return;
  watching = true;
  answeredWhenLost = answeredBefore;
  void check();
}

/** Forgets the notice (the person dismissed it or started something else). */
export function dismissServiceNotice(): void {
  if (serviceState.value === "back") serviceState.value = "up";
}

function stopWatch(): void {
  watching = false;
  if (timer !== undefined) clearTimeout(timer);
  timer = undefined;
  answeredBefore = false;
  answeredWhenLost = false;
  serviceState.value = "up";
  serviceFailure.value = undefined;
}

onNetworkFailure(noticeServiceGone);
/** The watch starts by itself when a request finds the service gone; closing the page ends it. */
export function endServiceWatchAtClose(): () => void {
  return stopWatch;
}

onStoreReset(stopWatch);
// The run's phase when the notice came; a later change to working or done answers it.
let phaseWhenBack: string | undefined;
effect(() => {
  const phase = store.runStatus.value.phase;
  if (serviceState.value !== "back") {
    phaseWhenBack = undefined;
    return;
  }
  if (phaseWhenBack === undefined) phaseWhenBack = phase;
  else if (phase !== phaseWhenBack && (phase === "running" || phase === "done")) dismissServiceNotice();
});
// Lives as long as the page: notes the first answer of the service.
effect(() => {
  if (store.redditStatus.value !== undefined) answeredBefore = true;
});
