/*
 * Answers the Discord routes by passing checked request members to the connector and wrapping its
 * result in a Reply. A missing member or a bad limit is answered here, before the connector is
 * called.
 */
#include "http/discord_handlers.h"

#include "http/query.h"

namespace tidora::service::http {

Reply discord_config(discord::DiscordConnector& discord) { return Reply::of(discord.config_json()); }

Reply discord_status(discord::DiscordConnector& discord) { return Reply::of(discord.status_json()); }

Reply discord_items(const ApiRequest& req, discord::DiscordConnector& discord) {
  if (!req.has_param("guildId") || req.param("guildId").empty()) {
    return Reply::error(bad_input("Choose a Discord server: `guildId` is missing."));
  }
  // Without `limit` 25 items are asked for; the accepted range is 1 to 100.
  auto limit = int_param(req, "limit", 25, 1, 100);
  if (!limit.is_ok()) return Reply::error(limit.status());
  return Reply::of(discord.items(req.param("guildId"), *limit, req.param("content")));
}

Reply discord_delete(const ApiRequest& req, discord::DiscordConnector& discord) {
  auto ids = text_members(req, "channelId", "messageId");
  if (!ids.is_ok()) return Reply::error(ids.status());
  // These names refer into `ids`, which therefore has to outlive the call below.
  const auto& [channel, message] = *ids;
  return Reply::of(discord.remove(channel, message));
}

}  // namespace tidora::service::http
