// DiscordConnector: the person's messages in a Discord server, through a bot they added to it
// (TIDORA_DISCORD_BOT_TOKEN, with the right to manage messages), and the person's identity from a
// Discord sign-in with the `identify` scope (TIDORA_DISCORD_CLIENT_ID), so that only their own
// messages are listed. Requests honour Discord's per-route rate limits: a route with nothing left
// waits for its reset, and a 429 waits its retry_after and retries a bounded number of times.
// Thread-safe: requests are sent one at a time.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "discord/discord_options.h"
#include "net/http_client.h"
#include "secrets/secret_store.h"

namespace tidora::service::discord {

struct DiscordUser {
  std::string id;
  std::string username;
};

class DiscordConnector {
 public:
  static constexpr int kMaxRetries = 3;
  static constexpr int kPagesPerChannel = 10;

  DiscordConnector(const DiscordOptions& options, net::HttpClient& http, Clock& clock, secrets::SecretStore& store);

  bool bot_configured() const { return !options_.bot_token.empty(); }
  bool signin_configured() const { return !options_.client_id.empty(); }

  nlohmann::json config_json();
  Result<nlohmann::json> status_json();
  // The person's messages in `guild_id`'s text channels, newest first, at most `limit`, whose text
  // contains `content` (ignoring case) when it is not empty.
  Result<nlohmann::json> items(const std::string& guild_id, int limit, const std::string& content);
  Result<nlohmann::json> remove(const std::string& channel_id, const std::string& message_id);

  // Sign-in: ok when it can start; the authorize address; trading the code for the identity.
  Status signin_ready() const;
  std::string authorize_url(const std::string& state) const;
  Status complete_sign_in(const std::string& code);
  // Takes over a known identity (the sign-in's result).
  void adopt(DiscordUser user);
  std::optional<DiscordUser> user();

 private:
  Result<net::InboundResponse> bot_call(const std::string& method, const std::string& route, const std::string& path);
  Status not_set_up() const;
  std::optional<nlohmann::json> account_json();

  const DiscordOptions options_;
  net::HttpClient& http_;
  Clock& clock_;
  secrets::SecretStore& store_;
  std::mutex send_mu_;  // one request at a time
  std::map<std::string, Clock::TimePoint> route_ready_at_;
  std::mutex user_mu_;
  std::optional<DiscordUser> user_;
  bool user_loaded_ = false;
};

// True for a Discord id (a snowflake: 1 to 20 digits).
bool is_snowflake(const std::string& text);

}  // namespace tidora::service::discord
