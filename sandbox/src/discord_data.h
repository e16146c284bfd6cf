// The Discord sample: the sandbox bot, two guilds with text channels, and messages by the
// sample person and others, deterministic from the seed. Also the per-route rate buckets.
// Pure state; the caller holds the World's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidora::sandbox {

inline constexpr const char* kDiscordBotToken = "sandbox-discord-bot-token";

struct DiscordGuild {
  std::string id;
  std::string name;
};

struct DiscordChannel {
  std::string id;
  std::string guild_id;
  std::string name;
  int type = 0;  // 0 text, 2 voice, 4 category
  int position = 0;
  std::string parent_id;
};

struct DiscordMessage {
  std::string id;
  std::string channel_id;
  std::string author_id;
  std::string author_name;
  std::string content;
  std::string timestamp;  // ISO-8601
  bool deleted = false;
};

struct DiscordWorld {
  std::string bot_id;
  std::string bot_name;
  std::vector<DiscordGuild> guilds;
  std::vector<DiscordChannel> channels;
  std::vector<DiscordMessage> messages;  // oldest first within each channel
  // Rate buckets: route key -> (window start in epoch seconds, requests in that window).
  std::map<std::string, std::pair<double, int>> buckets;
};

DiscordWorld make_discord_world(std::uint64_t seed, const std::string& user, std::int64_t end_utc);

// Discord's id: milliseconds since 2015-01-01 shifted left 22 bits, plus a sequence number.
std::uint64_t snowflake(std::int64_t epoch_ms, std::uint64_t sequence);

nlohmann::json discord_message_json(const DiscordMessage& message, const std::string& guild_id);
nlohmann::json discord_channel_json(const DiscordChannel& channel);

}  // namespace tidora::sandbox
