// DiscordOptions: what the Discord connector needs to know of the service's configuration. A plain
// value the App builds from its configuration.
#pragma once

#include <string>

namespace tidora::service::discord {

struct DiscordOptions {
  std::string bot_token;  // the bot's token; empty when no bot is set up
  std::string client_id;  // for the Discord sign-in; empty when it is not set up
  std::string api_base = "https://discord.com/api/v10";
  std::string redirect_uri;
};

}  // namespace tidora::service::discord
