// The small Discord part the Discord connector needs, under /discord/api/v10: bot-token
// authentication, the bot user, its guilds, a guild's channels, a channel's messages (newest
// first, with limit, before and after) and deleting a message. Each route has a rate bucket per
// major id with Discord's headers, and 429 with retry_after beyond it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "http_util.h"
#include "routes.h"

namespace tidora::sandbox {
namespace {

using nlohmann::json;

constexpr const char* kPrefix = "/discord/api/v10";
// Five requests per bucket in each window of kBucketSeconds.
constexpr int kBucketLimit = 5;
constexpr double kBucketSeconds = 1.0;

// 20 is the number of digits in the largest 64-bit value, 18446744073709551615.
bool is_snowflake(const std::string& s) {
  return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), ::isdigit);
}

// Ids are compared as numbers because as text "9" would sort after "10". Check with is_snowflake
// first; a 20-digit value beyond 64 bits comes out as the maximum.
std::uint64_t id_value(const std::string& s) { return std::strtoull(s.c_str(), nullptr, 10); }

void invalid_form(httplib::Response& res, const std::string& field, const std::string& code,
                  const std::string& message) {
  // The field's errors sit in a list under "_errors", as in {"limit": {"_errors": [{"code": ...,
  // "message": ...}]}}. json::array is spelled out so that the braces become a list.
  send_json(res, 400,
            {{"message", "Invalid Form Body"},
             {"code", 50035},
             {"errors", {{field, {{"_errors", json::array({{{"code", code}, {"message", message}}})}}}}}});
}

// Authenticates and counts the request in its bucket. False when it has been answered.
bool admit(World& world, const std::string& bucket, const httplib::Request& req, httplib::Response& res) {
  // Comes before the counting, so a request with a wrong token uses up nothing and gets no rate
  // headers.
  if (req.get_header_value("Authorization") != std::string("Bot ") + kDiscordBotToken) {
    send_json(res, 401, {{"message", "401: Unauthorized"}, {"code", 0}});
    return false;
  }
  const double now = world.now();
  // A key seen for the first time is created with start 0 and count 0, so the test below opens its
  // window at once. Both names are references into the map, so the assignments update the stored
  // bucket.
  auto& [start, used] = world.discord.buckets[bucket];
  // The window is fixed, not sliding: opened at 100.0 it counts requests up to just before 101.0,
  // and the next request from then on opens a new one.
  if (now >= start + kBucketSeconds) {
    start = now;
    used = 0;
  }
  // Refused requests are counted too but don't move the start, so a client that keeps trying is
  // still let in when the window ends.
  ++used;
  const double reset_after = std::max(0.0, start + kBucketSeconds - now);
  char reset[32], after[32];
  std::snprintf(reset, sizeof reset, "%.3f", start + kBucketSeconds);
  std::snprintf(after, sizeof after, "%.3f", reset_after);
  res.set_header("X-RateLimit-Limit", std::to_string(kBucketLimit));
  res.set_header("X-RateLimit-Remaining", std::to_string(std::max(0, kBucketLimit - used)));
  res.set_header("X-RateLimit-Reset", reset);
  res.set_header("X-RateLimit-Reset-After", after);
  res.set_header("X-RateLimit-Bucket", std::to_string(std::hash<std::string>{}(bucket) % 1000000007));
  // The count includes this request, so the fifth passes with 0 remaining and the sixth gets 429.
  if (used > kBucketLimit) {
    // The header takes whole seconds, rounded up so that the wait is not too short: with 0.6 s
    // left it says 1, while the body's retry_after says 0.6.
    res.set_header("Retry-After", std::to_string(static_cast<int>(std::ceil(reset_after))));
    res.set_header("X-RateLimit-Scope", "user");
    send_json(res, 429,
              {{"message", "You are being rate limited."},
               {"retry_after", std::round(reset_after * 1000) / 1000},
               {"global", false}});
    return false;
  }
  return true;
}

// The pointer leads into the world's channel list, so use it only under the lock and while that
// list is unchanged.
const DiscordChannel* find_channel(const World& world, const std::string& id) {
  for (const auto& c : world.discord.channels)
    if (c.id == id) return &c;
  return nullptr;
}

void list_messages(World& world, const std::string& channel_id, const httplib::Request& req, httplib::Response& res) {
  if (!is_snowflake(channel_id)) {
    return invalid_form(res, "channel_id", "NUMBER_TYPE_COERCE", "Value \"" + channel_id + "\" is not snowflake.");
  }
  const DiscordChannel* channel = find_channel(world, channel_id);
  if (channel == nullptr) return send_json(res, 404, {{"message", "Unknown Channel"}, {"code", 10003}});
  int limit = 50;
  if (req.has_param("limit")) {
    const std::string text = req.get_param_value("limit");
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be a number, so "10x" is refused. Empty text needs its own test,
    // because strtol would leave end at the terminator there as well.
    if (text.empty() || *end != '\0') {
      return invalid_form(res, "limit", "NUMBER_TYPE_COERCE", "Value \"" + text + "\" is not int.");
    }
    // Tested while still a long, before the cast to int; a number too big for long is clamped by
    // strtol and fails here too.
    if (value < 1 || value > 100) {
      return invalid_form(res, "limit", "NUMBER_TYPE_MAX",
                          value < 1 ? "int value should be greater than or equal to 1."
                                    : "int value should be less than or equal to 100.");
    }
    limit = static_cast<int>(value);
  }
  const std::string before = param(req, "before"), after = param(req, "after");
  // Both cursors are checked before either is used, because id_value would quietly turn a bad one
  // into a number.
  for (const auto& [name, value] : {std::pair{"before", before}, std::pair{"after", after}}) {
    if (!value.empty() && !is_snowflake(value)) {
      return invalid_form(res, name, "NUMBER_TYPE_COERCE", "Value \"" + value + "\" is not snowflake.");
    }
  }
  // Keeps the stored order, which runs from oldest to newest within a channel; both branches below
  // depend on it.
  std::vector<const DiscordMessage*> live;  // oldest first
  for (const auto& m : world.discord.messages) {
    if (m.channel_id == channel_id && !m.deleted) live.push_back(&m);
  }
  std::vector<const DiscordMessage*> page;
  // Walks from the oldest side to stay next to the cursor: with ids 1 to 5, after=2 and limit=2 it
  // picks 3 and 4, then turns them into 4, 3.
  if (!after.empty() && before.empty()) {
    // The `limit` messages right after the cursor, given newest first.
    const std::uint64_t cursor = id_value(after);
    for (const auto* m : live) {
      if (id_value(m->id) > cursor && page.size() < static_cast<std::size_t>(limit)) page.push_back(m);
    }
    std::reverse(page.begin(), page.end());
  } else {
    // A missing bound becomes the end of the range, so without cursors this gives the newest
    // messages. Both bounds are exclusive: with ids 1 to 5, before=5, after=2 and limit=1 the page
    // holds just 4.
    const std::uint64_t cursor = before.empty() ? UINT64_MAX : id_value(before);
    const std::uint64_t floor = after.empty() ? 0 : id_value(after);
    for (auto it = live.rbegin(); it != live.rend() && page.size() < static_cast<std::size_t>(limit); ++it) {
      const std::uint64_t id = id_value((*it)->id);
      if (id < cursor && id > floor) page.push_back(*it);
    }
  }
  json out = json::array();
  for (const auto* m : page) out.push_back(discord_message_json(*m, channel->guild_id));
  send_json(res, 200, out);
}

}  // namespace

// Each handler locks the world before calling admit, since the buckets live in it, and returns at
// once when admit has already answered. The handlers refer to world, so it must outlive the
// server.
void add_discord_routes(httplib::Server& server, World& world) {
  const std::string p = kPrefix;
  server.Get(p + "/users/@me", [&world](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(world.mu);
    if (!admit(world, "users/@me", req, res)) return;
    send_json(res, 200,
              {{"id", world.discord.bot_id},
               {"username", world.discord.bot_name},
               {"global_name", nullptr},
               {"discriminator", "0000"},
               {"avatar", nullptr},
               {"bot", true},
               {"verified", true},
               {"flags", 0}});
  });
  server.Get(p + "/users/@me/guilds", [&world](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(world.mu);
    if (!admit(world, "users/@me/guilds", req, res)) return;
    json out = json::array();
    for (const auto& g : world.discord.guilds) {
      out.push_back({{"id", g.id},
                     {"name", g.name},
                     {"icon", nullptr},
                     {"owner", false},
                     {"permissions", "76800"},
                     {"features", json::array()}});
    }
    send_json(res, 200, out);
  });
  // The group matches a single path segment of any characters, so the id's format is checked
  // inside the handler.
  server.Get(p + R"(/guilds/([^/]+)/channels)", [&world](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(world.mu);
    const std::string guild = req.matches[1];
    if (!admit(world, "guilds/" + guild + "/channels", req, res)) return;
    // Comes after admit, so a malformed id also counts against a bucket, the one named after that
    // text.
    if (!is_snowflake(guild)) {
      return invalid_form(res, "guild_id", "NUMBER_TYPE_COERCE", "Value \"" + guild + "\" is not snowflake.");
    }
    json out = json::array();
    bool known = false;
    // Tells an unknown guild, which gets 404, from a known one without channels, which would get
    // an empty list.
    for (const auto& g : world.discord.guilds) known = known || g.id == guild;
    if (!known) return send_json(res, 404, {{"message", "Unknown Guild"}, {"code", 10004}});
    for (const auto& c : world.discord.channels)
      if (c.guild_id == guild) out.push_back(discord_channel_json(c));
    send_json(res, 200, out);
  });
  server.Get(p + R"(/channels/([^/]+)/messages)", [&world](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(world.mu);
    const std::string channel = req.matches[1];
    if (!admit(world, "channels/" + channel + "/messages", req, res)) return;
    list_messages(world, channel, req, res);
  });
  server.Delete(p + R"(/channels/([^/]+)/messages/([^/]+))",
                [&world](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(world.mu);
                  const std::string channel = req.matches[1], message = req.matches[2];
                  // The "DELETE" prefix keeps deletions apart from reads of the same channel. The
                  // message id is not in the key, so all deletions in a channel share one limit.
                  if (!admit(world, "DELETE channels/" + channel + "/messages", req, res)) return;
                  if (!is_snowflake(channel) || find_channel(world, channel) == nullptr) {
                    return send_json(res, 404, {{"message", "Unknown Channel"}, {"code", 10003}});
                  }
                  for (auto& m : world.discord.messages) {
                    if (m.id == message && m.channel_id == channel && !m.deleted) {
                      // The message is only marked and stays in the list; listings skip it, and
                      // deleting it again ends in the 404 below.
                      m.deleted = true;
                      world.changed();
                      res.status = 204;
                      return;
                    }
                  }
                  send_json(res, 404, {{"message", "Unknown Message"}, {"code", 10008}});
                });
}

}  // namespace tidora::sandbox
