/*
 * Lists and deletes a person's Discord messages with a bot token, and learns who that person is
 * from an OAuth sign-in. Bot requests go through bot_call, which waits out rate limits and retries
 * under one lock, while the sign-in requests go straight to the HTTP client. complete_sign_in
 * hands the identity to adopt, which saves and caches it; items matches message authors against it
 * and so needs a sign-in first. The cached identity has a mutex of its own, so reading it does not
 * wait for a request in progress.
 */
#include "discord/discord_connector.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/ascii_case.h"

namespace tidora::service::discord {
namespace {

using nlohmann::json;
// adopt writes the identity under this key as JSON with id and username, and user() reads it back,
// so the two must agree on that shape.
constexpr const char* kSecretKey = "discord-identity";

// https://discord.com/api/v10 -> https://discord.com
std::string site_of(const std::string& api_base) {
  // The slash search starts past the scheme. In the example above the scheme mark is at index 5,
  // so the search starts at 8 and finds the slash at 19.
  auto scheme = api_base.find("://");
  auto slash = api_base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? api_base : api_base.substr(0, slash);
}

// An absent header gives -1, which callers can tell from a real 0.
double seconds_header(const net::InboundResponse& r, const std::string& name) {
  auto v = r.header(name);
  return v.empty() ? -1 : std::strtod(v.c_str(), nullptr);
}

}  // namespace

// Ids go into request paths as they come, so admitting digits only keeps slashes and query signs
// out of those paths.
bool is_snowflake(const std::string& text) {
  return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), ::isdigit);
}

// The options are copied, but the client, clock and store are held by reference and must outlive
// the connector.
DiscordConnector::DiscordConnector(const DiscordOptions& options, net::HttpClient& http, Clock& clock,
                                   secrets::SecretStore& store)
    : options_(options), http_(http), clock_(clock), store_(store) {}

Status DiscordConnector::not_set_up() const {
  return Status::error(
      ErrorKind::kNotConfigured,
      "Discord is not set up: set TIDORA_DISCORD_BOT_TOKEN to the token of a bot you added to your server "
      "with the right to manage messages.");
}

// Sends no request, so a token counts as configured here even if Discord would reject it;
// status_json is the call that asks.
json DiscordConnector::config_json() {
  json out = {{"configured", bot_configured()},
              {"botTokenConfigured", bot_configured()},
              {"signInConfigured", signin_configured()}};
  if (!bot_configured()) out["note"] = not_set_up().message();
  return out;
}

// The cache changes under the lock, so another thread sees either the old identity or the new one.
// Setting user_loaded_ keeps a later user() from reading the store over it.
void DiscordConnector::adopt(DiscordUser user) {
  std::lock_guard lock(user_mu_);
  store_.save(kSecretKey, json{{"id", user.id}, {"username", user.username}}.dump());
  user_ = std::move(user);
  user_loaded_ = true;
}

std::optional<DiscordUser> DiscordConnector::user() {
  std::lock_guard lock(user_mu_);
  if (!user_loaded_) {
    // Set before the read, so the store is asked at most once: after a failed load or an unusable
    // value the answer stays empty until adopt is called.
    user_loaded_ = true;
    auto stored = store_.load(kSecretKey);
    if (stored.is_ok() && stored->has_value()) {
      auto j = json::parse(**stored, nullptr, false);
      if (j.is_object() && j.value("id", "") != "") user_ = DiscordUser{j["id"], j.value("username", "")};
    }
  }
  return user_;
}

// User id 42 becomes discord-live:42, the same form items gives as accountId, so messages can be
// matched to this account.
std::optional<json> DiscordConnector::account_json() {
  auto u = user();
  if (!u) return std::nullopt;
  return json{{"id", "discord-live:" + u->id},
              {"service", "discord"},
              {"username", u->username},
              {"displayName", u->username.empty() ? "Discord account" : u->username},
              {"status", "connected"},
              {"archivedCount", 0},
              {"deletedCount", 0}};
}

// `route` is the key under which pacing is kept, and `path` is what is sent. An error status means
// Discord could not be reached or kept limiting; other HTTP failures come back as responses, which
// the caller must check.
Result<net::InboundResponse> DiscordConnector::bot_call(const std::string& method, const std::string& route,
                                                        const std::string& path) {
  // Held through the sleeps and retries too, so a wait on one route delays every other bot call.
  // It also guards route_ready_at_.
  std::lock_guard lock(send_mu_);
  net::OutboundRequest req;
  req.method = method;
  req.url = options_.api_base + path;
  req.headers = {{"Authorization", "Bot " + options_.bot_token},
                 {"User-Agent", "DiscordBot (https://tidora.invalid, 0.1.0) Tidora"}};
  for (int attempt = 0;; ++attempt) {
    if (auto it = route_ready_at_.find(route); it != route_ready_at_.end() && it->second > clock_.now()) {
      // Rounded up, because dropping a fraction of a millisecond would send the request just
      // before the reset.
      clock_.sleep_for(std::chrono::ceil<std::chrono::milliseconds>(it->second - clock_.now()));
    }
    auto res = http_.send(req);
    if (!res.is_ok()) {
      if (attempt >= kMaxRetries) return upstream_error("Discord could not be reached: " + res.status().message());
      // Waits 1, 2 and then 4 seconds; with kMaxRetries at 3, the fourth failure is returned.
      clock_.sleep_for(std::chrono::milliseconds(1000 << attempt));
      continue;
    }
    // Nothing left in this route's bucket: the next request waits for its reset.
    if (res->header("x-ratelimit-remaining") == "0") {
      double after = seconds_header(*res, "x-ratelimit-reset-after");
      // A missing header reads as -1 and sets no wait. A value of 1.5 sets the route's next time
      // 1550 ms ahead, 50 ms of it margin.
      if (after >= 0)
        route_ready_at_[route] = clock_.now() + std::chrono::milliseconds(static_cast<long long>(after * 1000) + 50);
    }
    if (res->status == 429) {
      if (attempt >= kMaxRetries)
        return upstream_error("Discord keeps limiting Tidora's requests; try again in a minute.");
      auto body = json::parse(res->body, nullptr, false);
      // The body's retry_after is preferred. Otherwise the header is used with a floor of one
      // second, which also covers a missing header's -1.
      double wait = body.is_object() && body.contains("retry_after") && body["retry_after"].is_number()
                        ? body["retry_after"].get<double>()
                        : std::max(1.0, seconds_header(*res, "retry-after"));
      clock_.sleep_for(std::chrono::milliseconds(static_cast<long long>(wait * 1000) + 50));
      continue;
    }
    // On the last attempt a 5xx falls through and is returned, so the caller can report its HTTP
    // status.
    if (res->status >= 500 && attempt < kMaxRetries) {
      clock_.sleep_for(std::chrono::milliseconds(1000 << attempt));
      continue;
    }
    return res;
  }
}

// A missing token or sign-in is not an error here: the answer carries a note naming what to set up
// next. `connected` tells of the signed-in identity, not of the bot.
Result<json> DiscordConnector::status_json() {
  json out = {{"botTokenConfigured", bot_configured()},
              {"signInConfigured", signin_configured()},
              {"guilds", json::array()},
              {"connected", false}};
  if (auto account = account_json()) {
    out["account"] = *account;
    out["connected"] = true;
  }
  if (!bot_configured()) {
    out["note"] = not_set_up().message();
    return out;
  }
  auto res = bot_call("GET", "users/@me/guilds", "/users/@me/guilds");
  if (!res.is_ok()) return res.status();
  if (res->status == 401)
    return Status::error(ErrorKind::kNotConfigured,
                         "Discord does not accept the bot token in TIDORA_DISCORD_BOT_TOKEN.");
  auto guilds = json::parse(res->body, nullptr, false);
  if (res->status != 200 || !guilds.is_array()) {
    return upstream_error("Discord could not list the bot's servers (HTTP " + std::to_string(res->status) + ").");
  }
  for (const auto& g : guilds) {
    if (g.is_object() && g.contains("id")) out["guilds"].push_back({{"id", g["id"]}, {"name", g.value("name", "")}});
  }
  // Without an account the servers are still listed, but items would refuse to read them.
  if (!out.contains("account")) out["note"] = "Sign in with Discord so Tidora knows which messages are yours.";
  return out;
}

// The token, the id and the identity are checked before any request is sent. Author and text are
// filtered here, and `limit` is applied only after all channels are read and sorted, so a small
// limit saves no requests.
Result<json> DiscordConnector::items(const std::string& guild_id, int limit, const std::string& content) {
  if (!bot_configured()) return not_set_up();
  if (!is_snowflake(guild_id)) return bad_input("`guildId` must be a Discord server id (digits only).");
  auto me = user();
  if (!me)
    return Status::error(ErrorKind::kUnauthorized,
                         "Sign in with Discord first so Tidora knows which messages are yours.");
  auto res = bot_call("GET", "guilds/channels", "/guilds/" + guild_id + "/channels");
  if (!res.is_ok()) return res.status();
  if (res->status == 404 || res->status == 403) {
    return Status::error(ErrorKind::kNotFound, "The Discord bot is not in that server, or cannot see it.");
  }
  auto channels = json::parse(res->body, nullptr, false);
  if (res->status != 200 || !channels.is_array())
    return upstream_error("Discord could not list the server's channels.");
  // Only ASCII letters are lowered, on both sides of the comparison, so accented letters must
  // match in case.
  std::string needle = lower_ascii(content);
  std::vector<json> found;
  for (const auto& channel : channels) {
    int type = channel.value("type", -1);
    if (type != 0 && type != 5) continue;  // text and announcement channels
    std::string channel_id = channel.value("id", "");
    // Empty for the newest page; afterwards the last id of the page just read, so the next request
    // continues with older messages.
    std::string before;
    // Ten pages of 100 reach at most the newest 1000 messages of a channel, counted before the
    // author filter.
    for (int page = 0; page < kPagesPerChannel; ++page) {
      std::string path =
          "/channels/" + channel_id + "/messages?limit=100" + (before.empty() ? "" : "&before=" + before);
      auto msgs = bot_call("GET", "channels/messages:" + channel_id, path);
      if (!msgs.is_ok()) return msgs.status();
      // Skips just this channel and keeps what was found elsewhere; the other failures here end
      // the whole listing with an error.
      if (msgs->status == 403) break;  // a channel the bot may not read
      auto list = json::parse(msgs->body, nullptr, false);
      if (msgs->status != 200 || !list.is_array())
        return upstream_error("Discord could not list the messages of #" + channel.value("name", channel_id) + ".");
      for (const auto& m : list) {
        if (!m.is_object() || !m.contains("author") || m["author"].value("id", "") != me->id) continue;
        std::string text = m.value("content", "");
        if (!needle.empty() && lower_ascii(text).find(needle) == std::string::npos) continue;
        // `raw` keeps the channel id because remove needs it together with the message id.
        found.push_back({{"id", m.value("id", "")},
                         {"remoteId", m.value("id", "")},
                         {"service", "discord"},
                         {"accountId", "discord-live:" + me->id},
                         {"type", "message"},
                         {"body", text},
                         {"location", "#" + channel.value("name", channel_id)},
                         {"createdAt", m.value("timestamp", "")},
                         {"raw", {{"channel_id", channel_id}, {"guild_id", guild_id}}}});
      }
      // A short page is the last one. The test counts the messages Discord sent, not the matches
      // kept.
      if (list.size() < 100) break;
      before = list.back().value("id", "");
    }
  }
  // Ids are compared as text: the longer one is the larger number, and at equal length text order
  // is number order. So 1000 sorts before 999, which plain text order would reverse.
  std::sort(found.begin(), found.end(), [](const json& a, const json& b) {
    auto ia = a["id"].get<std::string>(), ib = b["id"].get<std::string>();
    return ia.size() != ib.size() ? ia.size() > ib.size() : ia > ib;  // snowflakes grow with time
  });
  if (static_cast<int>(found.size()) > limit) found.resize(static_cast<size_t>(limit));
  json out = {{"items", found}, {"accountId", "discord-live:" + me->id}, {"guildId", guild_id}};
  if (auto account = account_json()) out["account"] = *account;
  return out;
}

Result<json> DiscordConnector::remove(const std::string& channel_id, const std::string& message_id) {
  if (!bot_configured()) return not_set_up();
  if (!is_snowflake(channel_id)) return bad_input("`channelId` must be a Discord channel id (digits only).");
  if (!is_snowflake(message_id)) return bad_input("`messageId` must be a Discord message id (digits only).");
  // The DELETE prefix gives deletions a pacing entry apart from the one used for reading the same
  // channel's messages.
  auto res = bot_call("DELETE", "DELETE channels/messages:" + channel_id,
                      "/channels/" + channel_id + "/messages/" + message_id);
  if (!res.is_ok()) return res.status();
  if (res->status == 204 || res->status == 200)
    return json{{"ok", true}, {"channelId", channel_id}, {"messageId", message_id}};
  // A retry in bot_call can also end here: if the first DELETE took effect but its answer was
  // lost, the second finds no message.
  if (res->status == 404)
    return Status::error(ErrorKind::kNotFound,
                         "Discord has no message " + message_id + " in that channel; it may be deleted already.");
  if (res->status == 403) {
    return Status::error(ErrorKind::kRefused,
                         "Discord refused the delete: the bot needs the Manage Messages permission in that channel.");
  }
  return upstream_error("Discord could not delete the message (HTTP " + std::to_string(res->status) + ").");
}

// Sign-in needs only the client id, so it can be ready while the bot is not set up, and the other
// way round.
Status DiscordConnector::signin_ready() const {
  if (!signin_configured()) {
    return Status::error(
        ErrorKind::kNotConfigured,
        "Discord sign-in is not set up: set TIDORA_DISCORD_CLIENT_ID to your Discord application's client id.");
  }
  return Status::ok();
}

// The consent page lies on the site itself, not under the API path, hence site_of. OAuth requires
// the redirect_uri sent here to be repeated when the code is traded, so both places read the same
// option.
std::string DiscordConnector::authorize_url(const std::string& state) const {
  return site_of(options_.api_base) + "/oauth2/authorize?" +
         net::form_body({{"client_id", options_.client_id},
                         {"response_type", "code"},
                         {"scope", "identify"},
                         {"state", state},
                         {"redirect_uri", options_.redirect_uri},
                         {"prompt", "consent"}});
}

// Trades the code for a token, asks who the token belongs to, then revokes it. These requests skip
// bot_call, so they are neither paced nor retried.
Status DiscordConnector::complete_sign_in(const std::string& code) {
  net::OutboundRequest req;
  req.method = "POST";
  req.url = options_.api_base + "/oauth2/token";
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = net::form_body({{"client_id", options_.client_id},
                             {"grant_type", "authorization_code"},
                             {"code", code},
                             {"redirect_uri", options_.redirect_uri}});
  auto res = http_.send(req);
  if (!res.is_ok()) return upstream_error("Discord could not be reached to finish the sign-in.");
  auto token = json::parse(res->body, nullptr, false);
  if (res->status != 200 || !token.is_object() || !token.contains("access_token") ||
      !token["access_token"].is_string()) {
    // An authorization code works only once, so the person has to start over to get a new one.
    return Status::error(ErrorKind::kRefused, "Discord refused the sign-in code; open Discord sign-in again.");
  }
  std::string access = token["access_token"].get<std::string>();
  net::OutboundRequest me;
  me.url = options_.api_base + "/users/@me";
  me.headers = {{"Authorization", "Bearer " + access}};
  auto who = http_.send(me);
  // Only the identity is needed: the person's token is revoked at once and never kept.
  net::OutboundRequest revoke;
  // Sent before the identity answer is checked, so that a failed lookup does not skip the
  // revocation.
  revoke.method = "POST";
  revoke.url = options_.api_base + "/oauth2/token/revoke";
  revoke.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  revoke.body =
      net::form_body({{"client_id", options_.client_id}, {"token", access}, {"token_type_hint", "access_token"}});
  http_.send(revoke);
  if (!who.is_ok() || who->status != 200)
    return upstream_error("Discord did not say which account signed in; sign in again.");
  auto user = json::parse(who->body, nullptr, false);
  if (!user.is_object() || !user.contains("id") || !user["id"].is_string()) {
    return upstream_error("Discord did not say which account signed in; sign in again.");
  }
  std::string name;
  // The display name comes first. Discord sends null for accounts without one, which is not a
  // string, so username is used instead. If neither is a string the name stays empty, and
  // account_json shows a general label.
  for (const char* key : {"global_name", "username"}) {
    if (name.empty() && user.contains(key) && user[key].is_string()) name = user[key].get<std::string>();
  }
  // Reached only with a string id; the earlier returns leave the previous identity in place.
  adopt(DiscordUser{user["id"].get<std::string>(), name});
  return Status::ok();
}

}  // namespace tidora::service::discord
