// "Check again" as the page follows it: the service re-reads every item Tidora ever deleted or
// replaced; the page asks how far it has got every second while it reads, then lists the items
// that came back. Kept here, not in the screen, so the check goes on while the person uses other
// screens, and is picked up again when the page opens while one runs.
import { signal } from "@preact/signals";
import { cameBackItems, checkAgainStatus, recentRuns, runHead, startCheckAgain } from "../../../engine/index.ts";
import type { CheckAgain, CleanupJob, ContentItem, UnverifiedItem } from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import { runAgainOn } from "../run/run-control.ts";

export const checkAgain = signal<CheckAgain>({ state: "none" });
/** The items the last check found back on Reddit. */
export const cameBack = signal<readonly UnverifiedItem[]>([]);
export const checkAgainProblem = signal<string | undefined>(undefined);

const EVERY_MS = 1000;
let timer: ReturnType<typeof setTimeout> | undefined;

async function follow(): Promise<void> {
  timer = undefined;
  try {
    const status = await checkAgainStatus();
    checkAgain.value = status;
    checkAgainProblem.value = undefined;
    if (status.state === "reading") {
      timer = setTimeout(() => void follow(), EVERY_MS);
      return;
    }
    if (status.state === "done") cameBack.value = await cameBackItems();
  } catch (error) {
    checkAgainProblem.value = failureText(error, "Tidora could not tell how the check goes.");
  }
}

/** Starts a check of every changed item, and follows it. */
export async function startCheck(): Promise<void> {
  try {
    checkAgain.value = await startCheckAgain();
    cameBack.value = [];
    checkAgainProblem.value = undefined;
  } catch (error) {
    checkAgainProblem.value = failureText(error, "The check could not start.");
    return;
  }
  if (timer === undefined) timer = setTimeout(() => void follow(), EVERY_MS);
}

/** At the page's start: a check the service is still running (or has done) is shown. */
export function resumeCheckAgain(): () => void {
  void follow();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
}

/**
 * The one-click run over what came back: the job of the newest run among them, over the items that
 * run's kind of change left (a replace-only run's items are not deleted by a later delete run's job).
 * Answers how many items it ran over.
 */
export async function runOverCameBack(): Promise<number> {
  const entries = cameBack.value.filter((entry) => entry.item !== null && entry.runId !== undefined);
  if (entries.length === 0) return 0;
  try {
    const heads = new Map((await recentRuns(200)).map((run) => [run.runId, run.job] as const));
    const jobOf = async (runId: number): Promise<CleanupJob> => {
      const known = heads.get(runId);
      if (known) return known;
      const { job } = await runHead(runId);
      heads.set(runId, job);
      return job;
    };
    const newest = Math.max(...entries.map((entry) => entry.runId ?? 0));
    const job = await jobOf(newest);
    const items: ContentItem[] = [];
    for (const entry of entries) {
      if ((await jobOf(entry.runId ?? newest)).action === job.action && entry.item) items.push(entry.item);
    }
    await runAgainOn(job, items, newest);
    return items.length;
  } catch (error) {
    checkAgainProblem.value = failureText(error, "The items that came back could not be run again.");
    return 0;
  }
}
