// The read-back of a live run's changes as the page follows it: once a run has ended, the service
// reads every item it deleted or replaced back from Reddit; the page asks how far it has got every
// second while it reads. The following lives here, not in a screen, so it goes on while the person
// uses other screens, and each screen that shows it reads the same signal.
import { signal } from "@preact/signals";
import { runHead, runVerification, unverifiedItems, verifyRunNow } from "../../../engine/index.ts";
import type { ContentItem, RunVerification } from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import { runAgainOn } from "../run/run-control.ts";
import { resumeCheckAgain } from "./check-again.ts";

/** The verification of the run followed last, by run id. */
export const runVerifications = signal<ReadonlyMap<number, RunVerification>>(new Map());
/** Why following a run's verification failed, by run id. */
export const verificationProblems = signal<ReadonlyMap<number, string>>(new Map());

const READING_EVERY_MS = 1000;
const NOT_ENDED_EVERY_MS = 4000;
const followed = new Map<number, ReturnType<typeof setTimeout> | undefined>();

function keep(runId: number, verification: RunVerification): void {
  const next = new Map(runVerifications.value);
  next.set(runId, verification);
  runVerifications.value = next;
}

function problem(runId: number, text: string | undefined): void {
  const next = new Map(verificationProblems.value);
  if (text === undefined) next.delete(runId);
  else next.set(runId, text);
  verificationProblems.value = next;
}

/** True while the service has more to read of this run, or the run has not ended yet. */
export function stillReading(verification: RunVerification | undefined): boolean {
  return verification === undefined || verification.state === "none" || verification.state === "reading";
}

/**
 * Follows the verification of run `runId` until it is done; a second call for the same run does
 * nothing. The first look asks the service to start at once rather than within a few seconds.
 */
export function followVerification(runId: number): void {
  if (followed.has(runId)) return;
  followed.set(runId, undefined);
  let first = true;
  const look = async () => {
    let verification: RunVerification;
    try {
      verification = first ? await verifyRunNow(runId) : await runVerification(runId);
      problem(runId, undefined);
    } catch (error) {
      problem(runId, failureText(error, "Tidora could not tell how the run's read-back goes."));
      followed.set(
        runId,
        setTimeout(() => void look(), NOT_ENDED_EVERY_MS),
      );
      return;
    }
    first = false;
    keep(runId, verification);
    if (!stillReading(verification)) {
      followed.set(runId, undefined);
      return;
    }
    const wait = verification.state === "reading" ? READING_EVERY_MS : NOT_ENDED_EVERY_MS;
    followed.set(
      runId,
      setTimeout(() => void look(), wait),
    );
  };
  void look();
}

/** At the page's start: a check still running is shown; at its close, nothing is followed on. */
export function followVerificationAtStart(): () => void {
  const stopCheck = resumeCheckAgain();
  return () => {
    stopCheck();
    stopFollowingVerifications();
  };
}

/** Stops following every run (the page closes), so nothing writes into a later page. */
export function stopFollowingVerifications(): void {
  for (const timer of followed.values()) if (timer !== undefined) clearTimeout(timer);
  followed.clear();
}

const count = (n: number) => n.toLocaleString("en-US");

/** What did not hold, in words: "2 still visible", "1 still unchanged", "3 still visible or unchanged". */
export function notHeldWords(verification: RunVerification): string | undefined {
  const visible = verification.stillVisible ?? 0;
  const unchanged = verification.unchanged ?? 0;
  const n = visible + unchanged;
  if (n === 0) return undefined;
  const what = unchanged === 0 ? "still visible" : visible === 0 ? "still unchanged" : "still visible or unchanged";
  return `${count(n)} ${what}`;
}

/** The verified count in words: "2,398 verified". */
export function verifiedWords(verification: RunVerification): string {
  return `${count(verification.verified ?? 0)} verified`;
}

/** "Verifying: 1,200 of 2,400 items read back" while the service reads. */
export function readingWords(verification: RunVerification): string {
  return `Verifying: ${count(verification.checked ?? 0)} of ${count(verification.total ?? 0)} items read back`;
}

/** Runs the run's job again over its items whose change did not hold. */
export async function runAgainOnUnverified(runId: number): Promise<void> {
  try {
    const [head, entries] = await Promise.all([runHead(runId), unverifiedItems(runId)]);
    const items = entries.map((entry) => entry.item).filter((item): item is ContentItem => item !== null);
    await runAgainOn(head.job, items, runId);
  } catch (error) {
    problem(runId, failureText(error, "The items to run again could not be loaded."));
  }
}
