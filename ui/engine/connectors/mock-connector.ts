// A connector over given accounts and items that makes no request and changes nothing anywhere;
// used before any account is signed in, and in demonstrations. The runner still records results.

import { filterItems } from "../filters";
import type { CleanupFilters, ContentItem, ServiceAccount } from "../records";
import { connectorCapabilities } from "./capabilities";
import type { ActionResult, Connector, ConnectorCapabilities, RateLimitState } from "./connector";

/** A stand-in for Reddit over local values. */
export class MockConnector implements Connector {
  readonly id = "reddit" as const;
  readonly label = "Reddit";
  readonly capabilities: ConnectorCapabilities = connectorCapabilities(true);
  readonly accounts: readonly ServiceAccount[];
  readonly items: readonly ContentItem[];

  constructor(accounts: readonly ServiceAccount[], items: readonly ContentItem[]) {
    this.accounts = accounts;
    this.items = items;
  }

  /** The given Reddit accounts. */
  async listAccounts(): Promise<ServiceAccount[]> {
    return this.accounts.filter((account) => account.service === "reddit");
  }

  /** The given items that match the filters. */
  async listItems(filters: CleanupFilters): Promise<ContentItem[]> {
    return filterItems(this.items, filters);
  }

  /** Always ok. */
  async archiveItem(item: ContentItem): Promise<ActionResult> {
    return {
      itemId: item.id,
      action: "archive",
      ok: true,
      message: `Saved a copy of ${item.type} from ${item.location}`,
    };
  }

  /** Always ok. */
  async editItem(item: ContentItem, replacementText: string): Promise<ActionResult> {
    return {
      itemId: item.id,
      action: "edit",
      ok: true,
      message: `Replaced ${item.type} text with "${replacementText}"`,
    };
  }

  /** Always ok. */
  async deleteItem(item: ContentItem): Promise<ActionResult> {
    return { itemId: item.id, action: "delete", ok: true, message: `Deleted ${item.type} from ${item.location}` };
  }

  /** Made-up figures: 72 remaining, reset nine minutes from now. */
  async getRateLimitState(): Promise<RateLimitState> {
    return {
      remaining: 72,
      resetAt: new Date(Date.now() + 9 * 60 * 1000).toISOString(),
      note: "Mock connector. Real Reddit runs should respect OAuth headers and backoff.",
    };
  }
}
