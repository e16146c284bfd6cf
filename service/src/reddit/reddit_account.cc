/*
 * Reports the account's configuration and sign-in state as JSON, reads items back from Reddit and
 * carries a sign-in from code to kept tokens. Token state comes from tokens_ and rate-limit state
 * from pacer_, which client_ shares, so the status reflects the requests the client has sent. A
 * sign-in runs in two steps, identify() and then adopt(), and nothing is kept until Reddit has
 * named the account. Items read back also refresh facts_, which later edits are decided by.
 */
#include "reddit/reddit_account.h"

namespace tidora::service::reddit {

using nlohmann::json;

// Members are built in the order the class declares them, and later ones take earlier ones by
// reference: tokens_ needs memory_store_ and oauth_, client_ needs pacer_ and tokens_. Keep that
// order when adding or moving a member.
RedditAccount::RedditAccount(const RedditOptions& options, net::HttpClient& http, Clock& clock,
                             secrets::SecretStore& store, std::string secret_key)
    : options_(options),
      memory_store_(secrets::make_memory_store()),
      oauth_(options, http, clock),
      tokens_(store, *memory_store_, oauth_, clock, std::move(secret_key)),
      pacer_(clock),
      client_(options, http, clock, pacer_, tokens_) {}

bool RedditAccount::redirect_is_ours() const {
  const std::string path = "/api/auth/reddit/callback";
  std::string port = ":" + std::to_string(options_.service_port);
  // An exact text comparison: another port, https or a trailing slash makes it false, and
  // config_json() then reports loginReady as false even with a client id set.
  return options_.redirect_uri == "http://127.0.0.1" + port + path ||
         options_.redirect_uri == "http://localhost" + port + path;
}

void RedditAccount::start() { tokens_.start_loading(); }

json RedditAccount::config_json() {
  json out = {{"configured", configured()},
              {"loginReady", configured() && redirect_is_ours()},
              {"clientIdSource", options_.client_id_source},
              {"redirectUri", options_.redirect_uri},
              {"sandbox", options_.sandbox},
              {"tokenStorage", tokens_.storage()}};
  if (tokens_.keyring_to_be_made()) {
    out["keyringNote"] =
        "Your system has no keyring yet, so when you sign in it may ask you to choose a password for a new "
        "keyring. Tidora keeps your Reddit sign-in there, encrypted, so that you stay signed in when Tidora "
        "starts again. If you cancel, Tidora keeps the sign-in in memory only and you sign in again after a "
        "restart.";
  }
  if (!options_.settings_problem.empty()) {
    out["settingsProblem"] = options_.settings_problem;
    out["settingsPath"] = options_.settings_dir + "/settings.json";
  }
  std::string note;
  // One note at most: a missing client id comes before the memory-only notice, since without the
  // id no sign-in can start.
  if (!configured()) {
    note = "Tidora has no Reddit client id. Put {\"redditClientId\": \"YOUR_ID\"} in settings.json in " +
           options_.settings_dir +
           ", or set TIDORA_REDDIT_CLIENT_ID, using the id of a Reddit \"installed app\" whose redirect URI is " +
           options_.redirect_uri + ".";
  } else if (tokens_.storage() == "memory") {
    note = "Reddit tokens are kept in memory only, so you will sign in again after Tidora restarts.";
  }
  if (!note.empty()) out["note"] = note;
  return out;
}

Result<json> RedditAccount::status_json() {
  // Does not wait for the stored sign-in. "connected" is false here only because the answer is not
  // known yet, which "checking" tells the page.
  if (!tokens_.loaded()) {
    // Answer at once; the UI asks again shortly.
    return json{{"connected", false},
                {"configured", configured()},
                {"tokenStorage", tokens_.storage()},
                {"checking", true},
                {"note", "Tidora is reading the saved Reddit sign-in."}};
  }
  auto name = tokens_.username();
  json out = {{"connected", name.has_value()}, {"configured", configured()}, {"tokenStorage", tokens_.storage()}};
  if (name) out["username"] = *name;
  // What the sign-in may do, so the page can ask for a new one before a run needs more.
  if (auto scopes = tokens_.scopes(); name && !scopes.empty()) out["scopes"] = scopes;
  auto rl = pacer_.state();
  if (rl.known) {
    out["rateLimit"] = {{"remaining", rl.remaining}, {"used", rl.used}, {"resetAt", iso_utc(rl.reset_at)}};
    if (rl.window_seconds > 0) out["rateLimit"]["windowSeconds"] = rl.window_seconds;
  }
  // Assigning through the key creates "rateLimit" when no limit has been heard yet, so the object
  // may hold waitUntil alone, without remaining, used or resetAt.
  if (auto asked = client_.asked_wait_until()) out["rateLimit"]["waitUntil"] = iso_utc(*asked);
  if (auto note = tokens_.note(); !note.empty()) out["note"] = note;
  return out;
}

// Names are checked while the list is built, so one bad name fails the whole call before any
// request goes out. Keeping to the 100 names one request may carry is up to the caller.
Result<json> RedditAccount::read_info(const std::vector<std::string>& fullnames, bool background) {
  std::string ids;
  for (const auto& name : fullnames) {
    if (!is_thing_id(name)) return bad_input("`" + name + "` is not a Reddit comment or post id.");
    ids += (ids.empty() ? "" : ",") + name;
  }
  // The kind sets the place in the pacer's queue: a background read waits as a run, which loads
  // may pass, while the others go as loads.
  auto res = client_.get("/api/info?id=" + ids, background ? RequestKind::kRun : RequestKind::kLoad);
  if (!res.is_ok()) return res.status();
  if (res->status != 200) {
    return upstream_error("Reddit could not read the items back (HTTP " + std::to_string(res->status) + ").");
  }
  // With exceptions off, a body that is not JSON becomes a discarded value, which fails
  // is_object() and ends as an upstream error instead of a throw.
  auto body = json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
    return upstream_error("Reddit sent an answer Tidora could not read when reading items back.");
  }
  // An answer without "children" counts as an empty list, not as an error.
  json children = body["data"].value("children", json::array());
  // What Reddit shows now is what later edits are decided by: an item deleted earlier that Reddit
  // shows again can be edited again.
  const std::string user = tokens_.username().value_or("");
  for (const auto& child : children) {
    ItemFacts facts;
    // A child that map_item cannot map leaves the cache as it was, but is still in the answer,
    // because the children are returned as Reddit sent them.
    if (auto item = map_item(child, user, &facts)) facts_.put((*item)["id"].get<std::string>(), facts);
  }
  return children;
}

Result<json> RedditAccount::disconnect() {
  auto s = tokens_.sign_out();
  // A failed sign-out is passed on, so the caller sees "connected": false only after it has
  // succeeded.
  if (!s.is_ok()) return s;
  return json{{"ok", true}, {"connected", false}};
}

// Looks at the client id only; whether the redirect comes back to this service is reported
// separately, as loginReady.
Status RedditAccount::signin_ready() const {
  if (configured()) return Status::ok();
  return Status::error(
      ErrorKind::kNotConfigured,
      "Reddit sign-in is not set up: Tidora has no Reddit client id. Put {\"redditClientId\": \"YOUR_ID\"} in settings.json in " +
          options_.settings_dir + ", or set TIDORA_REDDIT_CLIENT_ID.");
}

// When identify() fails, adopt() is not reached, so a sign-in kept from before is not replaced.
Status RedditAccount::complete_sign_in(const std::string& code) {
  auto who = identify(code);
  if (!who.is_ok()) return who.status();
  return adopt(*who);
}

Result<RedditAccount::Identified> RedditAccount::identify(const std::string& code) {
  // Before Reddit says who signed in, the account known from earlier (if any) is named.
  const std::string known = tokens_.known_username();
  auto grant = oauth_.exchange_code(code, known);
  if (!grant.is_ok()) return grant.status();
  // The new access token is passed in directly, because tokens_ does not hold it until adopt()
  // runs.
  auto res = client_.get_with_token("/api/v1/me", grant->access_token, known);
  if (!res.is_ok())
    return upstream_error("Reddit could not be reached to finish the sign-in: " + res.status().message());
  auto me = json::parse(res->body, nullptr, false);
  // The order of the tests matters: is_object() comes before the lookups, so an error page or a
  // body that is not JSON ends in the message below. The code has been used up by then, hence the
  // advice to sign in again.
  if (res->status != 200 || !me.is_object() || !me.contains("name") || !me["name"].is_string()) {
    return upstream_error("Reddit did not say which account signed in (HTTP " + std::to_string(res->status) +
                          "); sign in again.");
  }
  // Name and grant travel together, so a caller can check who signed in before adopt() stores
  // anything.
  return Identified{me["name"].get<std::string>(), *grant};
}

}  // namespace tidora::service::reddit
