// Handlers of the Discord endpoints. Thin: check the request's members, call the connector,
// serialise.
#pragma once

#include "discord/discord_connector.h"
#include "http/api_server.h"

namespace tidora::service::http {

Reply discord_config(discord::DiscordConnector& discord);
Reply discord_status(discord::DiscordConnector& discord);
Reply discord_items(const ApiRequest& req, discord::DiscordConnector& discord);
Reply discord_delete(const ApiRequest& req, discord::DiscordConnector& discord);

}  // namespace tidora::service::http
