// The cleanup runner: carries out one plan item by item through one connector. It awaits every
// connector operation before the next, so a run has at most one request in flight; it pauses
// only between items; a connector exception ends the call unchanged. It keeps nothing after it
// returns: resuming is calling it again with the unfinished items. A preview calls nothing that
// waits, so it goes through its items in slices of the page's thread (page-turns.ts): the page
// paints the progress between two slices and never freezes, however many items there are.

import type { ActionResult, Connector } from "./connectors/connector";
import type { CleanupPlan } from "./plan";
import type { CleanupJob, ContentItem } from "./records";
import { savesCopies } from "./records";
import type { ArchiveRecord, LogEntry, LogLevel, RunOptions, RunOutcome, RunPhase, RunSummary } from "./run-records";
import { makeSavedCopy, makeRunLogEntry } from "./run-summary";
import { replacementFor } from "./replacement";
import { placeholderTest } from "./text";
import { itemWords } from "./item-words";
import { unreplaceableKind, unreplaceableReason } from "./replaceability";
import { SliceClock } from "./page-turns";
import { archivedVoteReason, isTrace, isUnchangeableVote, traceDoneWords } from "./traces";

const previewVerbs: Record<CleanupJob["action"], string> = {
  archive: "save",
  edit: "replace",
  delete: "delete",
  editDelete: "replace then delete",
};

/**
 * Runs the plan's items in order through the connector. Resolves to the call's outcome, paused
 * when `shouldPause` answered yes between items. A refused step skips the item; an exception
 * thrown by the connector rejects the call with that same exception. A preview calls no
 * connector operation.
 */
export async function runCleanup(
  plan: CleanupPlan,
  connector: Connector,
  options: RunOptions = {},
): Promise<RunOutcome> {
  const { job, items } = plan;
  const total = items.length;
  const preview = job.dryRun;
  const saveCopies = savesCopies(job);
  const isPlaceholder = placeholderTest(job.replacementText);

  const archiveRecords: ArchiveRecord[] = [];
  const mutatedItems: ContentItem[] = [];
  const logs: LogEntry[] = [];
  const counts = { archived: 0, edited: 0, deleted: 0, skipped: 0 };
  let unreplaceable = 0;
  let cleared = 0;
  let completed = 0;

  const log = (level: LogLevel, message: string) => {
    logs.push(makeRunLogEntry(level, message, logs.length));
  };
  const summary = (): RunSummary => ({
    jobId: job.id,
    matched: completed,
    ...counts,
    ...(unreplaceable > 0 ? { unreplaceable } : {}),
    ...(cleared > 0 ? { cleared } : {}),
    dryRun: job.dryRun,
  });
  const progress = (phase: RunPhase, message: string, item?: ContentItem) => {
    if (options.onProgress === undefined) return;
    if (item === undefined) options.onProgress({ completed, total, message, phase });
    else options.onProgress({ completed, total, message, itemId: item.remoteId, itemType: item.type, phase });
  };
  const outcome = (paused: boolean, nextIndex: number): RunOutcome => ({
    archiveRecords,
    logs,
    mutatedItems,
    paused,
    nextIndex,
    summary: summary(),
  });
  // The pause test at a position; never stops after the last item.
  const pausesAt = (position: number): boolean => {
    if (position >= total || options.shouldPause === undefined || !options.shouldPause()) return false;
    log("warning", `Cleanup paused after ${completed} of ${total} items.`);
    progress("pause", `Paused with ${total - completed} items remaining.`);
    return true;
  };
  const skip = (item: ContentItem, result: ActionResult) => {
    counts.skipped += 1;
    log("warning", `Skipped ${itemWords(item)}: ${result.message}`);
    completed += 1;
    progress("skip", result.message, item);
  };

  log(
    "info",
    preview ? `Preview started for ${total} matching items.` : `Cleanup started for ${total} matching items.`,
  );
  progress("start", preview ? `Previewing ${total} matching items.` : `Applying ${total} matching items.`);
  if (pausesAt(0)) return outcome(true, 0);

  const clock = new SliceClock();
  // A preview lets the page show that it started before its first slice.
  if (preview) await clock.turn();
  for (let index = 0; index < total; index += 1) {
    const item = items[index] as ContentItem;
    if (preview) previewItem(item);
    else await runItem(item);
    if (options.onCheckpoint) {
      // The lists only grow, so a checkpoint's lists are the first entries up to these counts,
      // copied only when a listener reads them: a run that does not keeps constant work per item.
      const [a, l, m] = [archiveRecords.length, logs.length, mutatedItems.length];
      options.onCheckpoint({
        get archiveRecords() {
          return archiveRecords.slice(0, a);
        },
        completed,
        get logs() {
          return logs.slice(0, l);
        },
        get mutatedItems() {
          return mutatedItems.slice(0, m);
        },
        nextIndex: index + 1,
        summary: summary(),
        total,
      });
    }
    if (pausesAt(index + 1)) return outcome(true, index + 1);
    if (clock.spent) await clock.turn();
  }

  const apart =
    unreplaceable === 0
      ? ""
      : job.action === "edit"
        ? `, ${unreplaceable} cannot be replaced`
        : `, ${unreplaceable} deleted without a replacement`;
  const undone = cleared > 0 ? `, ${cleared} undone` : "";
  const totals = `${counts.archived} saved, ${counts.edited} replaced, ${counts.deleted} deleted${apart}${undone}, ${counts.skipped} skipped.`;
  if (preview) log("info", `Preview finished: ${totals}`);
  else log("success", `Cleanup finished: ${totals}`);
  progress("finish", preview ? "Preview finished." : "Cleanup finished.");
  return outcome(false, total);

  // One item of a preview: what the run would do, said without asking anyone.
  function previewItem(item: ContentItem): void {
    const label = `${item.type} ${item.remoteId}`;
    const words = itemWords(item);
    if (isTrace(item)) {
      progress("action", `Checking ${label}.`, item);
      if (isUnchangeableVote(item)) log("info", `Would leave ${words}: ${archivedVoteReason}`);
      else {
        if (saveCopies) log("info", `Would save a copy of ${words}`);
        if (job.action !== "archive") log("info", `Would undo: ${traceDoneWords(item).toLowerCase()}`);
      }
      completed += 1;
      progress("finish", `Checked ${label}.`, item);
      return;
    }
    const kind = unreplaceableOf(item);
    progress("action", `Checking ${label}.`, item);
    if (kind !== undefined) unreplaceable += 1;
    if (kind !== undefined && job.action === "edit") log("info", `Would leave ${words}: it cannot be replaced.`);
    else {
      if (saveCopies) log("info", `Would save a copy of ${words}`);
      if (job.action === "archive") log("info", `Would save copy of ${item.type} in ${item.location}`);
      else if (kind !== undefined) log("info", `Would delete ${words} without a replacement: it cannot be replaced.`);
      else log("info", `Would ${previewVerbs[job.action]} ${words}`);
    }
    completed += 1;
    progress("finish", `Checked ${label}.`, item);
  }

  // One item of a live run, from its first step to its finish or skip; returns when it is finished.
  // The kind of a post the job would replace but Reddit never lets anyone edit.
  function unreplaceableOf(item: ContentItem) {
    return job.action === "edit" || job.action === "editDelete" ? unreplaceableKind(item) : undefined;
  }

  async function runItem(item: ContentItem): Promise<void> {
    const label = `${item.type} ${item.remoteId}`;
    const words = itemWords(item);
    progress("action", `Processing ${label}.`, item);
    if (isTrace(item)) return runTrace(item, label, words);

    // A post Reddit never lets anyone edit: a Replace-only run leaves it, counted apart, with
    // nothing sent and no copy saved (nothing of it changes); Replace + delete deletes it below
    // without a replacement.
    const kind = unreplaceableOf(item);
    if (kind !== undefined && job.action === "edit") {
      const reason = unreplaceableReason(kind);
      await connector.noteUnreplaceable?.(item, reason);
      log("warning", `Left ${words}: ${reason}`);
      unreplaceable += 1;
      completed += 1;
      progress("skip", reason, item);
      return;
    }

    if (await copyStep(item, label, `${item.type} in ${item.location}`)) return;

    let replaced: ContentItem | undefined;
    if (kind !== undefined) {
      log("info", `No replacement for ${words}: ${unreplaceableReason(kind)} Deleting it without one.`);
    } else if (job.action === "edit" || job.action === "editDelete") {
      if (job.action === "editDelete" && isPlaceholder(item.body)) {
        replaced = { ...item, archived: job.archiveFirst };
        log("info", `Skipped replacement for ${words}; placeholder already applied.`);
      } else {
        progress("action", `Replacing ${label}.`, item);
        const text = replacementFor(job, item);
        const result = await connector.editItem(item, text);
        if (!result.ok) return skip(item, result);
        counts.edited += 1;
        replaced = { ...item, body: text, archived: job.archiveFirst, edited: true };
        log("success", result.message);
      }
    }

    if (job.action === "delete" || job.action === "editDelete") {
      progress("action", `Deleting ${label}.`, item);
      const result = await connector.deleteItem(item);
      if (result.ok) {
        counts.deleted += 1;
        mutatedItems.push({ ...(replaced ?? item), archived: job.archiveFirst, deleted: true });
        if (kind !== undefined) {
          unreplaceable += 1;
          log("success", `Deleted ${words} without a replacement.`);
        } else if (replaced?.edited === true) log("success", `Replaced and deleted ${words}.`);
        else log("success", result.message);
      } else {
        counts.skipped += 1;
        if (replaced !== undefined) mutatedItems.push(replaced);
        log("warning", `Skipped ${words}: ${result.message}`);
      }
      completed += 1;
      progress(result.ok ? "finish" : "skip", result.message, item);
      return;
    }

    // Only a plain replacement reaches this point.
    if (replaced !== undefined) mutatedItems.push(replaced);
    completed += 1;
    progress("finish", `Finished ${label}.`, item);
  }

  // The copy a job that saves copies takes first, and the whole of an `archive` job: true when that
  // finished the item (its copy refused, or copies are all the job makes).
  async function copyStep(item: ContentItem, label: string, savedWords: string): Promise<boolean> {
    if (saveCopies) {
      progress("archive", `Saving a copy of ${label}.`, item);
      const result = await connector.archiveItem(item);
      if (!result.ok) {
        skip(item, result);
        return true;
      }
      counts.archived += 1;
      archiveRecords.push(makeSavedCopy(job, item));
    }
    if (job.action !== "archive") return false;
    mutatedItems.push({ ...item, archived: true });
    log("success", `Saved copy of ${savedWords}`);
    completed += 1;
    progress("finish", `Saved ${label}.`, item);
    return true;
  }

  // A trace (a vote, a saved thing, a hidden post) takes its undo and nothing else, whatever the
  // job's action: it is other people's content as often as not. A vote Reddit will not change is
  // left with the reason, nothing sent and no copy saved.
  async function runTrace(item: ContentItem, label: string, words: string): Promise<void> {
    if (isUnchangeableVote(item)) {
      await connector.noteSkipped?.(item, archivedVoteReason);
      return skip(item, { itemId: item.id, action: "clear", ok: false, message: archivedVoteReason });
    }
    if (await copyStep(item, label, words)) return;
    const result =
      connector.clearTrace === undefined
        ? { itemId: item.id, action: "clear" as const, ok: false, message: `${connector.label} keeps no such trace.` }
        : await connector.clearTrace(item);
    if (!result.ok) return skip(item, result);
    cleared += 1;
    mutatedItems.push({ ...item, archived: job.archiveFirst, deleted: true });
    log("success", result.message);
    completed += 1;
    progress("finish", result.message, item);
  }
}
