// Keeping a run part in the service's run ledger: registering a new run (or taking over the resumed
// one) and the link through which the ledger connector stores each item's copy and outcome, or,
// for a preview, through which it tells the ledger how far it checked.
import type { RunPart } from "./run-part.ts";
import { claimRun, isPlaceholderText, makeSavedCopy, registerRun } from "../../../engine/index.ts";
import type { LedgerRunLink } from "./ledger-connector.ts";
import { positionsOf } from "./ledger-part.ts";
import type { LedgerLink } from "./run-part.ts";
import { PreviewChecks } from "./preview-checks.ts";
import { writeRunPointer } from "./run-pointer.ts";

/** Registers a new run in the ledger, or takes over the resumed one; points local storage at it. */
export async function openLedger(part: RunPart, pointerStorage: Storage | undefined): Promise<LedgerLink> {
  const positions = await positionsOf(part.items, part.resumed);
  const earlier = part.resumed?.ledger;
  const driven = earlier
    ? await claimRun(earlier.runId, earlier.driver)
    : await registerRun(part.job, part.items, part.retryOf);
  writeRunPointer(pointerStorage, { runId: driven.run.runId, jobId: part.job.id });
  const link: LedgerLink = { runId: driven.run.runId, driver: driven.driver, positions, nextIndex: 0 };
  if (part.mode === "preview") {
    const activeMs = () => part.activeBefore + (Date.now() - part.partStart);
    link.checks = new PreviewChecks(link.runId, () => link.driver, activeMs);
  }
  return link;
}

/** What the ledger connector needs of the part: the run, the item's place and its copy. */
export function linkOf(part: RunPart, link: LedgerLink): LedgerRunLink {
  const job = part.job;
  return {
    runId: link.runId,
    driver: link.driver,
    positionOf: (item) => link.positions.get(item) ?? -1,
    copyRecord: (item) => makeSavedCopy(job, item),
    activeMs: () => part.activeBefore + (Date.now() - part.partStart),
    // The runner leaves out the edit of exactly these items (their text already is the placeholder).
    replacementInPlace: (item) => job.action === "editDelete" && isPlaceholderText(item.body, job.replacementText),
  };
}
