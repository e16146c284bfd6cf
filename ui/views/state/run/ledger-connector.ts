// The connector a live run uses: the active connector wrapped so that every step of an item is
// kept in the service's run ledger. Saving a copy commits it there (and a change is never sent
// before that answer); a Reddit edit or delete goes through the ledger, which sends it and records
// its outcome; any other connector's outcome is recorded after its own call. The engine's
// connector contract stays as it is. Constant work per call.
import { RedditConnector } from "../../../engine/index.ts";
import type { ActionResult, ArchiveRecord, Connector, ContentItem } from "../../../engine/index.ts";
import { failureText } from "../activity.ts";
import {
  changeItem,
  isChangeInFlight,
  isCopyNotSaved,
  isRefusedForGood,
  itemWords,
  recordOutcome,
  saveCopy,
  traceDoneWords,
} from "../../../engine/index.ts";

/** Thrown when the service could not commit an item's copy: the run pauses before changing it. */
export class CopyNotSavedError extends Error {
  constructor(reason: string) {
    super(`Tidora could not save a copy of this item, so it paused before changing it: ${reason.replace(/\.+$/, "")}.`);
    this.name = "CopyNotSavedError";
  }
}

/** What the wrapper needs to know about the run it serves. */
export interface LedgerRunLink {
  runId: number;
  driver: string;
  /** The item's position in the whole run's order. */
  positionOf(item: ContentItem): number;
  /** The saved-copy record the runner will make of the item. */
  copyRecord(item: ContentItem): ArchiveRecord;
  /** Active time of the run so far, in milliseconds. */
  activeMs(): number;
  /** True when the run deletes the item without an edit, its text already being the replacement. */
  replacementInPlace(item: ContentItem): boolean;
}

// How long a change waits for an earlier request of the same item still with Reddit, and how often
// it asks again meanwhile (Reddit's own limit waits run up to 15 minutes).
const inFlightPauseMs = 1000;
const inFlightWaitMs = 16 * 60 * 1000;

/** A transient failure (rate limit, network, a 5xx) can pass; a retry may then succeed. */
function isTransient(error: unknown): boolean {
  const status = (error as { status?: unknown }).status;
  return typeof status !== "number" || status === 429 || status >= 500;
}

export function ledgerConnector(inner: Connector, link: LedgerRunLink): Connector {
  const throughService = inner instanceof RedditConnector;

  const record = async (item: ContentItem, result: ActionResult, done: "replaced" | "deleted") => {
    const position = link.positionOf(item);
    await recordOutcome(
      link.runId,
      position,
      link.driver,
      result.ok ? done : "skipped",
      result.ok ? "" : result.message,
      false,
      link.activeMs(),
    );
    return result;
  };

  // Runs a page-side step; a failure is recorded as the item's (best effort) and passed on.
  const guarded = async (item: ContentItem, step: () => Promise<ActionResult>) => {
    try {
      return await step();
    } catch (error) {
      if (!throughService) {
        const reason = failureText(error, "The request failed.");
        await recordOutcome(
          link.runId,
          link.positionOf(item),
          link.driver,
          "failed",
          reason,
          isTransient(error),
          link.activeMs(),
        ).catch(() => undefined);
      }
      throw error;
    }
  };

  const change = async (item: ContentItem, what: "edit" | "delete", text?: string): Promise<ActionResult> => {
    const action = what;
    const inPlace = what === "delete" && link.replacementInPlace(item);
    for (let waited = 0; ; waited += inFlightPauseMs) {
      try {
        await changeItem(link.runId, link.positionOf(item), link.driver, what, link.activeMs(), text, inPlace);
        break;
      } catch (error) {
        if (isRefusedForGood(error)) return { itemId: item.id, action, ok: false, message: error.message };
        // An earlier request for this item (from a page that was reloaded) is still with Reddit:
        // its outcome is the item's, so this one waits for it rather than ending the run.
        if (isChangeInFlight(error) && waited < inFlightWaitMs) {
          await new Promise((resolve) => setTimeout(resolve, inFlightPauseMs));
          continue;
        }
        throw error;
      }
    }
    return {
      itemId: item.id,
      action,
      ok: true,
      message:
        what === "edit"
          ? `Replaced the text of ${itemWords(item)} on Reddit.`
          : `Deleted ${itemWords(item)} on Reddit.`,
    };
  };

  return {
    id: inner.id,
    label: inner.label,
    capabilities: inner.capabilities,
    listAccounts: () => inner.listAccounts(),
    listItems: (filters) => inner.listItems(filters),
    getRateLimitState: () => inner.getRateLimitState(),

    archiveItem: (item) =>
      guarded(item, async () => {
        const result = await inner.archiveItem(item);
        if (!result.ok) {
          await recordOutcome(
            link.runId,
            link.positionOf(item),
            link.driver,
            "skipped",
            result.message,
            false,
            link.activeMs(),
          );
          return result;
        }
        try {
          await saveCopy(link.runId, link.positionOf(item), link.driver, link.copyRecord(item), link.activeMs());
        } catch (error) {
          if (isCopyNotSaved(error)) throw new CopyNotSavedError(error.message);
          throw error;
        }
        return result;
      }),

    editItem: (item, text) =>
      throughService
        ? change(item, "edit", text)
        : guarded(item, async () => record(item, await inner.editItem(item, text), "replaced")),

    deleteItem: (item) =>
      throughService
        ? change(item, "delete")
        : guarded(item, async () => record(item, await inner.deleteItem(item), "deleted")),

    // Left by a Replace-only run: the ledger keeps it skipped with the reason, nothing is sent.
    noteUnreplaceable: async (item, reason) => {
      await recordOutcome(link.runId, link.positionOf(item), link.driver, "skipped", reason, false, link.activeMs());
    },
    noteSkipped: async (item, reason) => {
      await recordOutcome(link.runId, link.positionOf(item), link.driver, "skipped", reason, false, link.activeMs());
    },

    // A trace's undo is the item's one change in the ledger (kept as its delete step): the service
    // sends the vote's clearing, the unsave or the unhide, and nothing else for it.
    ...(throughService
      ? {
          clearTrace: async (item: ContentItem): Promise<ActionResult> => {
            const result = await change(item, "delete");
            return result.ok ? { ...result, action: "clear", message: `${traceDoneWords(item)} on Reddit.` } : result;
          },
        }
      : {}),
  };
}
