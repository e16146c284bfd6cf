// Choosing the connector a run goes through, from the job's account and the selected account.
// The Reddit connector is made once; the others are made anew only when what they are made from
// changes, so repeated choices over the same values give the same connector.

import type { CleanupJob, ContentItem, ServiceAccount } from "../records";
import { isDiscordLiveAccount, isRedditLiveAccount } from "../records";
import type { Connector } from "./connector";
import { DiscordConnector } from "./discord-connector";
import { MockConnector } from "./mock-connector";
import { RedditConnector } from "./reddit-connector";

/** What the choice depends on besides the job. */
export interface ConnectorChoice {
  /** The account selected on screen, when there is one. */
  selectedAccount?: ServiceAccount | null;
  /** The Discord server currently chosen; empty or absent when none is. */
  discordGuildId?: string;
  /** The visible accounts and the loaded items, for the stand-in connector. */
  visibleAccounts: readonly ServiceAccount[];
  items: readonly ContentItem[];
}

const redditConnector = new RedditConnector();
let lastDiscord: DiscordConnector | undefined;
let lastMock: MockConnector | undefined;

/**
 * The connector for a job: Reddit when the job's account id or the selected account is a live
 * Reddit account; else Discord (for the chosen server) when either is a live Discord account;
 * else the stand-in over the visible accounts and loaded items, which changes nothing anywhere.
 */
export function chooseConnector(job: CleanupJob, choice: ConnectorChoice): Connector {
  const accountId = job.filters.accountId;
  if (accountId.startsWith("reddit-live:") || isRedditLiveAccount(choice.selectedAccount)) return redditConnector;
  if (accountId.startsWith("discord-live:") || isDiscordLiveAccount(choice.selectedAccount)) {
    const guildId = choice.discordGuildId ?? "";
    if (lastDiscord === undefined || lastDiscord.guildId !== guildId) lastDiscord = new DiscordConnector(guildId);
    return lastDiscord;
  }
  if (lastMock === undefined || lastMock.accounts !== choice.visibleAccounts || lastMock.items !== choice.items) {
    lastMock = new MockConnector(choice.visibleAccounts, choice.items);
  }
  return lastMock;
}
