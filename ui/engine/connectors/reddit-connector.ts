// The connector for a signed-in Reddit account: every effect is a request to the local API
// service, which alone talks to Reddit and paces the requests. Keeps no state.

import { deleteRedditItem, editRedditItem, fetchRedditItems, getRedditStatus } from "../api-client/endpoints";
import { LocalApiError } from "../api-client/request";
import type { CleanupFilters, ContentItem, ServiceAccount } from "../records";
import { matchingItemsOf } from "../reddit-items";
import { itemWords } from "../item-words";
import { connectorCapabilities } from "./capabilities";
import type { ActionResult, Connector, ConnectorCapabilities, RateLimitState } from "./connector";

/** True for the service's answer to an edit Reddit can never apply (a link post, a removed item). */
function isNotEditable(error: unknown): error is LocalApiError {
  return error instanceof LocalApiError && error.status === 422 && error.body["code"] === "not_editable";
}

/** Reddit through the local API service. */
export class RedditConnector implements Connector {
  readonly id = "reddit" as const;
  readonly label = "Reddit";
  readonly capabilities: ConnectorCapabilities = connectorCapabilities(true);

  /** The signed-in account alone, or no account. Request failures throw. */
  async listAccounts(): Promise<ServiceAccount[]> {
    const status = await getRedditStatus();
    return status.account != null ? [status.account] : [];
  }

  /** The signed-in account's items that match the filters. */
  async listItems(filters: CleanupFilters): Promise<ContentItem[]> {
    return matchingItemsOf(await fetchRedditItems(filters.contentType), filters);
  }

  /** Saving a copy needs no request: copies travel with the recorded run. Always ok. */
  async archiveItem(item: ContentItem): Promise<ActionResult> {
    return { itemId: item.id, action: "archive", ok: true, message: `Saved a copy of Reddit item ${item.remoteId}.` };
  }

  /**
   * Replaces the item's text on Reddit. An item Reddit can never edit is refused (`ok` false, the
   * service's reason) so a run skips it and goes on; every other failure throws.
   */
  async editItem(item: ContentItem, replacementText: string): Promise<ActionResult> {
    try {
      await editRedditItem(item.remoteId, replacementText);
    } catch (error) {
      if (isNotEditable(error)) return { itemId: item.id, action: "edit", ok: false, message: error.message };
      throw error;
    }
    return { itemId: item.id, action: "edit", ok: true, message: `Replaced the text of ${itemWords(item)} on Reddit.` };
  }

  /** Deletes the item on Reddit. Request failures throw. */
  async deleteItem(item: ContentItem): Promise<ActionResult> {
    await deleteRedditItem(item.remoteId);
    return { itemId: item.id, action: "delete", ok: true, message: `Deleted ${itemWords(item)} on Reddit.` };
  }

  /** The service's rate-limit details, or a note saying how to see them. */
  async getRateLimitState(): Promise<RateLimitState> {
    const status = await getRedditStatus();
    return status.rateLimit ?? { note: "Log in with Reddit and load items to see current rate-limit details." };
  }
}
