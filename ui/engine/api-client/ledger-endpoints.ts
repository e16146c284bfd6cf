// The run ledger of the local API service, as run control calls it: a live run is registered
// with its items before the first one, each item's copy and change go through it, and an
// unfinished run is found there after any crash. Every call names the run, and item calls the
// item's position in run order; `driver` is the token the service handed this page for the run.
import type { CleanupJob, ContentItem } from "../records";
import type { ArchiveRecord, LogEntry, RunSummary } from "../run-records";
import { SliceClock } from "../page-turns";
import { LocalApiError, localApiRequest, localApiSend } from "./request";

/** Where an item of a run stands; a preview's items are only ever waiting or checked. */
export type LedgerItemState = "waiting" | "copied" | "replaced" | "deleted" | "skipped" | "failed" | "checked";

/** The number of a run's items in each state. */
export type LedgerCounts = Record<LedgerItemState, number>;

/** A run as the ledger keeps it, without its items. */
export interface LedgerRun {
  runId: number;
  state: "working" | "paused" | "finished" | "stopped";
  total: number;
  done: number;
  remaining: number;
  savesCopies: boolean;
  retryOf: number | null;
  startedAt: string;
  updatedAt: string;
  finishedAt: string | null;
  activeMs: number;
  counts: LedgerCounts;
  jobId: string;
  accountId: string;
  action: CleanupJob["action"];
  job: CleanupJob;
  /** A preview: its items are only checked, and the service sends none of its steps to Reddit. */
  preview?: boolean;
  /** In the unfinished run's answer: a page drove it since the service started (so it was reloaded). */
  driven?: boolean;
}

/** One item of a run and its outcome. */
export interface LedgerItem {
  position: number;
  itemId: string;
  state: LedgerItemState;
  reason: string | null;
  transient: boolean;
  updatedAt: string | null;
  item: ContentItem;
}

/** A run and the token with which this page drives it. */
export interface DrivenRun {
  run: LedgerRun;
  driver: string;
}

/** Which items of a run to list. */
export type LedgerItemFilter = "all" | "open" | "skipped" | "failed" | "retryable";

const runPath = (runId: number) => `/api/ledger/runs/${runId}`;
const itemPath = (runId: number, position: number) => `${runPath(runId)}/items/${position}`;
const post = <T>(path: string, body: unknown) =>
  localApiRequest(path, { method: "POST", body: JSON.stringify(body) }) as unknown as Promise<T>;
// An item's steps are sent once or twice per item of a run: their answers are not read.
const send = (path: string, body: unknown) => localApiSend(path, { method: "POST", body: JSON.stringify(body) });

// A registration's items go in pieces of at most this many items and (past the first item of a
// piece) this many characters of JSON, so no request grows with the run.
const pieceItems = 5000;
const pieceChars = 4 * 1024 * 1024;

/**
 * Registers a run (a preview or a live run) over `items` in run order, in pieces: the service keeps
 * them aside until the last one is in and then makes the run whole at once. A piece is written in
 * slices of the page's thread, so registering a large preview never freezes the page. Refused while
 * another run is unfinished.
 */
export async function registerRun(
  job: CleanupJob,
  items: readonly ContentItem[],
  retryOf?: number,
): Promise<DrivenRun> {
  const start = { job, total: items.length, ...(retryOf === undefined ? {} : { retryOf }) };
  const { draftId } = await post<{ draftId: number }>("/api/ledger/drafts", start);
  const clock = new SliceClock();
  for (let from = 0; from < items.length;) {
    // A piece's text becomes Blob parts slice by slice, so neither writing nor sending it encodes
    // megabytes in one step of the page's thread.
    const parts: Blob[] = [];
    let texts: string[] = [];
    let count = 0;
    let chars = 0;
    while (from + count < items.length && count < pieceItems && (count === 0 || chars < pieceChars)) {
      const text = JSON.stringify(items[from + count]);
      texts.push(count === 0 ? text : `,${text}`);
      count += 1;
      chars += text.length;
      if (clock.spent) {
        parts.push(new Blob(texts));
        texts = [];
        await clock.turn();
      }
    }
    parts.push(new Blob(texts));
    const piece = new Blob([`{"from":${from},"items":[`, ...parts, "]}"], { type: "application/json" });
    await localApiSend(`/api/ledger/drafts/${draftId}/items`, { method: "POST", body: piece });
    from += count;
  }
  return post<DrivenRun>(`/api/ledger/drafts/${draftId}/register`, {});
}

/** The newest unfinished run (of `accountId` when given), or undefined. */
export async function unfinishedRun(signal?: AbortSignal, accountId?: string): Promise<LedgerRun | undefined> {
  const query = accountId ? `?account=${encodeURIComponent(accountId)}` : "";
  const answer = await localApiRequest(`/api/ledger/unfinished${query}`, signal ? { signal } : {});
  const run = answer["run"];
  return run && typeof run === "object" ? (run as unknown as LedgerRun) : undefined;
}

/** One run's head. */
export async function runHead(runId: number): Promise<LedgerRun> {
  return (await localApiRequest(runPath(runId)))["run"] as unknown as LedgerRun;
}

/** The newest runs, newest first. */
export async function recentRuns(limit = 20): Promise<LedgerRun[]> {
  const answer = await localApiRequest(`/api/ledger/runs?limit=${limit}`);
  return Array.isArray(answer["runs"]) ? (answer["runs"] as unknown as LedgerRun[]) : [];
}

/** One page of a run's items from `from` on. */
export async function runItems(
  runId: number,
  which: LedgerItemFilter,
  from = 0,
  limit = 5000,
): Promise<{ items: LedgerItem[]; next: number | null }> {
  const answer = await localApiRequest(`${runPath(runId)}/items?which=${which}&from=${from}&limit=${limit}`);
  return {
    items: Array.isArray(answer["items"]) ? (answer["items"] as unknown as LedgerItem[]) : [],
    next: typeof answer["next"] === "number" ? answer["next"] : null,
  };
}

/** Every item of a run that matches `which`, in run order, read page by page. */
export async function allRunItems(runId: number, which: LedgerItemFilter): Promise<LedgerItem[]> {
  const out: LedgerItem[] = [];
  let from: number | null = 0;
  while (from !== null) {
    const page = await runItems(runId, which, from);
    for (const item of page.items) out.push(item);
    from = page.next;
  }
  return out;
}

export const claimRun = (runId: number, driver?: string) =>
  post<DrivenRun>(`${runPath(runId)}/claim`, driver === undefined ? {} : { driver });
export const pauseRun = (runId: number, driver: string, activeMs: number) =>
  post<{ run: LedgerRun }>(`${runPath(runId)}/pause`, { driver, activeMs: Math.round(activeMs) });
export const stopRun = (runId: number) => post<{ run: LedgerRun }>(`${runPath(runId)}/stop`, {});

/** Ends a run whose every item is done, keeping its log lines and summary. */
export function finishRun(
  runId: number,
  driver: string,
  activeMs: number,
  summary: RunSummary,
  logs: readonly LogEntry[],
): Promise<{ run: LedgerRun; archiveRecords: ArchiveRecord[]; logs: LogEntry[] }> {
  return post(`${runPath(runId)}/finish`, { driver, activeMs: Math.round(activeMs), summary, logs });
}

/**
 * Marks a preview's items before position `upto` as checked, many at a time; answers the run's
 * head. The service refuses it for a run that is not a preview.
 */
export async function checkRunItems(runId: number, driver: string, upto: number, activeMs: number): Promise<LedgerRun> {
  const answer = await post<{ run: LedgerRun }>(`${runPath(runId)}/checked`, {
    driver,
    upto,
    activeMs: Math.round(activeMs),
  });
  return answer.run;
}

/** Commits an item's saved copy; resolves once it is on disk. */
export function saveCopy(runId: number, position: number, driver: string, record: ArchiveRecord, activeMs: number) {
  return send(`${itemPath(runId, position)}/copy`, { driver, record, activeMs: Math.round(activeMs) });
}

/**
 * Edits or deletes the item on Reddit through the ledger, which records the outcome. The ledger
 * takes a replace-then-delete run's steps only in order; `replacementInPlace` tells it that the
 * delete comes without an edit because the item's text already is the replacement.
 */
export function changeItem(
  runId: number,
  position: number,
  driver: string,
  what: "edit" | "delete",
  activeMs: number,
  text?: string,
  replacementInPlace = false,
) {
  return send(`${itemPath(runId, position)}/${what}`, {
    driver,
    activeMs: Math.round(activeMs),
    ...(text === undefined ? {} : { text }),
    ...(replacementInPlace ? { replacementInPlace } : {}),
  });
}

/** Records an outcome decided in the page (connectors that do not go through the service). */
export function recordOutcome(
  runId: number,
  position: number,
  driver: string,
  outcome: "replaced" | "deleted" | "skipped" | "failed",
  reason: string,
  transient: boolean,
  activeMs: number,
) {
  return send(`${itemPath(runId, position)}/outcome`, {
    driver,
    outcome,
    reason,
    transient,
    activeMs: Math.round(activeMs),
  });
}

/** True for the service's answer that a saved copy could not be written (a full disk). */
export function isCopyNotSaved(error: unknown): error is LocalApiError {
  return error instanceof LocalApiError && error.body["code"] === "copy_not_saved";
}

/**
 * True for the service's answer that a change of this item is still on its way to Reddit (sent by
 * an earlier page or request whose answer this page never heard): asking again shortly gets its
 * outcome.
 */
export function isChangeInFlight(error: unknown): error is LocalApiError {
  return error instanceof LocalApiError && error.status === 409 && error.body["code"] === "in_flight";
}

/** True for Reddit refusing a change for good (the item is skipped with Reddit's reason). */
export function isRefusedForGood(error: unknown): error is LocalApiError {
  return (
    error instanceof LocalApiError &&
    error.status === 422 &&
    (error.body["code"] === "not_editable" || error.body["code"] === "refused")
  );
}
