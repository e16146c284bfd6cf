// The connector for Discord through the local API service, for one chosen server. Discord does
// not let apps edit a user's messages, so edits are always refused. Keeps only its server id.

import { deleteDiscordMessage, getDiscordStatus, listDiscordItems } from "../api-client/endpoints";
import { filterItems } from "../filters";
import type { CleanupFilters, ContentItem, ServiceAccount } from "../records";
import { connectorCapabilities } from "./capabilities";
import type { ActionResult, Connector, ConnectorCapabilities, RateLimitState } from "./connector";

/** Discord messages of one server. */
export class DiscordConnector implements Connector {
  readonly id = "discord" as const;
  readonly label = "Discord";
  readonly capabilities: ConnectorCapabilities = connectorCapabilities(false);
  /** The chosen Discord server; empty when none is chosen. */
  readonly guildId: string;

  constructor(guildId: string) {
    this.guildId = guildId;
  }

  /** The Discord account alone, or no account. Request failures throw. */
  async listAccounts(): Promise<ServiceAccount[]> {
    const status = await getDiscordStatus();
    return status.account != null ? [status.account] : [];
  }

  /**
   * The server's messages matching the filters. Throws "Choose a Discord server before loading
   * messages." without a request when no server is chosen. The keyword goes to the service as
   * typed and is applied again here, trimmed and without regard to case.
   */
  async listItems(filters: CleanupFilters): Promise<ContentItem[]> {
    if (this.guildId === "") throw new Error("Choose a Discord server before loading messages.");
    return filterItems(await listDiscordItems(this.guildId, filters.keyword ?? ""), filters);
  }

  /** Saving a copy needs no request. Always ok. */
  async archiveItem(item: ContentItem): Promise<ActionResult> {
    return {
      itemId: item.id,
      action: "archive",
      ok: true,
      message: `Saved a copy of Discord message ${item.remoteId}.`,
    };
  }

  /** Always refused, without a request. */
  async editItem(item: ContentItem, _replacementText: string): Promise<ActionResult> {
    return {
      itemId: item.id,
      action: "edit",
      ok: false,
      message: "Discord does not let apps edit messages written by a user.",
    };
  }

  /**
   * Deletes the message in the channel its `raw.channel_id` names. Refused without a request when
   * the channel is unknown; request failures throw.
   */
  async deleteItem(item: ContentItem): Promise<ActionResult> {
    const channel = item.raw?.["channel_id"];
    if (typeof channel !== "string" || channel === "") {
      return {
        itemId: item.id,
        action: "delete",
        ok: false,
        message: "Discord channel id is missing for this message.",
      };
    }
    await deleteDiscordMessage(channel, item.remoteId);
    return { itemId: item.id, action: "delete", ok: true, message: `Deleted Discord message ${item.remoteId}` };
  }

  /** A fixed note: the service respects Discord's per-endpoint limits. */
  async getRateLimitState(): Promise<RateLimitState> {
    return { note: "Discord rate limits are returned per endpoint and should be respected by the local backend." };
  }
}
