// The interface through which the runner and the screens reach one service, and the values its
// operations produce. Expected refusals are `ActionResult`s with `ok` false; a failed request to
// the local API service is an exception and passes out of an operation unchanged.

import type { RateLimitState } from "../api-client/types";
import type { CleanupFilters, ContentItem, ServiceAccount } from "../records";

export type { RateLimitState };

/** The outcome of one operation on one item. */
export interface ActionResult {
  /** The item's `id` (not its `remoteId`). */
  itemId: string;
  action: "archive" | "edit" | "delete" | "clear";
  ok: boolean;
  /** One sentence for the run log. */
  message: string;
}

/** What a connector can do. Informational: the runner calls every operation and trusts the results. */
export interface ConnectorCapabilities {
  canArchive: boolean;
  canEdit: boolean;
  canDelete: boolean;
  canSchedule: boolean;
  supportsOfficialApi: boolean;
  needsBrowserAutomation: boolean;
}

/** One service as the runner and the screens see it. */
export interface Connector {
  readonly id: "reddit" | "discord";
  readonly label: string;
  readonly capabilities: ConnectorCapabilities;
  /** The accounts this connector knows. */
  listAccounts(): Promise<ServiceAccount[]>;
  /** The items matching the filters. */
  listItems(filters: CleanupFilters): Promise<ContentItem[]>;
  /** Save a copy of the item (no request: copies travel with the recorded run). */
  archiveItem(item: ContentItem): Promise<ActionResult>;
  /** Replace the item's text with the replacement text. */
  editItem(item: ContentItem, replacementText: string): Promise<ActionResult>;
  /** Delete the item. */
  deleteItem(item: ContentItem): Promise<ActionResult>;
  /**
   * Note that a Replace-only run leaves an item whose text can never be replaced, with the reason,
   * where the connector keeps records of a run (the run ledger); sends nothing to the service.
   */
  noteUnreplaceable?(item: ContentItem, reason: string): Promise<void>;
  /**
   * Undo one of the person's traces: clear the vote, unsave, unhide (by the item's `type`). The
   * only change a trace ever takes. Absent where the service keeps no traces.
   */
  clearTrace?(item: ContentItem): Promise<ActionResult>;
  /** Note that the run leaves an item with the reason (a vote Reddit will not change); sends nothing. */
  noteSkipped?(item: ContentItem, reason: string): Promise<void>;
  getRateLimitState(): Promise<RateLimitState>;
}
