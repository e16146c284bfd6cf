/*
 * Handles the Reddit sign-in: builds the address the user opens, trades a code or a refresh token
 * for an access token, and revokes tokens. Every POST goes through post_form, which adds the
 * client's credentials and repeats passing failures. token_call reads the answers for
 * exchange_code and refresh, which differ in their form fields and in the error a refusal becomes.
 * Grants are returned to the caller and not kept here.
 */
#include "reddit/oauth.h"

#include <nlohmann/json.hpp>

namespace tidora::service::reddit {

// Version 1.2 with no publisher and the account "ann" gives "desktop:io.tidora.desktop:v1.2 (by
// /u/ann)". A publisher takes the account's place, and with neither the part in brackets is left
// out.
std::string user_agent_of(const std::string& version, const std::string& publisher, const std::string& account) {
  std::string agent = "desktop:io.tidora.desktop:v" + version;
  const std::string& name = publisher.empty() ? account : publisher;
  if (!name.empty()) agent += " (by /u/" + name + ")";
  return agent;
}

std::string user_agent(const std::string& account) {
  return user_agent_of(TIDORA_VERSION, TIDORA_REDDIT_PUBLISHER, account);
}
namespace {

// Counts the first try too, so there are at most two repeats.
constexpr int kTokenAttempts = 3;

// Server errors, a request timeout (408) and too many requests (429) may pass with time. Other
// statuses are taken as the final answer.
bool transient(int status) { return status >= 500 || status == 408 || status == 429; }

}  // namespace

// Full groups of three bytes become four characters, so "abc" gives "YWJj". The casts to unsigned
// char keep bytes from 0x80 up from being sign-extended and spilling into the neighbouring bits.
std::string base64(const std::string& text) {
  static const char* kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                 static_cast<unsigned char>(text[i + 2]);
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
    out += kChars[(v >> 6) & 63];
    out += kChars[v & 63];
  }
  // One or two bytes may be left over, and padding fills the last group to four characters: "a"
  // gives "YQ==" and "ab" gives "YWI=".
  if (i + 1 == text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
    out += kChars[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// form_body encodes every value, so the redirect URI and the state cannot break up the query. The
// permanent duration is what makes Reddit issue a refresh token along with the access token.
std::string RedditOAuth::authorize_url(const std::string& state) const {
  return options_.auth_base + "/api/v1/authorize?" +
         net::form_body({{"client_id", options_.client_id},
                         {"response_type", "code"},
                         {"state", state},
                         {"redirect_uri", options_.redirect_uri},
                         {"duration", "permanent"},
                         {"scope", kScopes}});
}

// Blocks the calling thread through all attempts: with the default timeout of 16 s, three tries
// and the pauses can take about 51 s. If the last try still got a transient status, that response
// is returned as a success, so callers must check the status themselves.
Result<net::InboundResponse> RedditOAuth::post_form(const std::string& path, const std::string& body,
                                                    const std::string& account) {
  net::OutboundRequest req;
  req.method = "POST";
  req.url = options_.auth_base + path;
  req.body = body;
  req.headers = {{"Authorization", "Basic " + base64(options_.client_id + ":")},
                 {"Content-Type", "application/x-www-form-urlencoded"},
                 {"User-Agent", user_agent(account)}};
  Result<net::InboundResponse> last = upstream_error("Reddit could not be reached.");
  for (int attempt = 0; attempt < kTokenAttempts; ++attempt) {
    // Waits 1000 ms before the second try and 2000 ms before the third.
    if (attempt > 0) clock_.sleep_for(std::chrono::milliseconds(1000 << (attempt - 1)));
    last = http_.send(req);
    if (last.is_ok() && !transient(last->status)) return last;
  }
  if (!last.is_ok()) return upstream_error("Reddit could not be reached: " + last.status().message());
  return last;
}

Result<TokenGrant> RedditOAuth::token_call(const std::string& body, ErrorKind refused_kind, const std::string& what,
                                           const std::string& account) {
  auto res = post_form("/api/v1/access_token", body, account);
  if (!res.is_ok()) return res.status();
  // Has to come before the refusals below: an outage says nothing about the code or token, and the
  // user would otherwise be told to sign in again.
  if (transient(res->status)) {
    return upstream_error("Reddit's sign-in service is unavailable (HTTP " + std::to_string(res->status) +
                          "); try again shortly.");
  }
  // Parsing without exceptions turns a body that is not JSON, such as an HTML error page, into a
  // value that fails is_object and so ends as a refusal.
  auto json = nlohmann::json::parse(res->body, nullptr, false);
  // Success needs both a 200 and an access token; an `error` member is a refusal even under 200.
  if (res->status == 200 && json.is_object() && json.contains("access_token") && json["access_token"].is_string() &&
      !json.contains("error")) {
    // The members below are optional; one that is missing or of another type leaves the field at
    // its default.
    TokenGrant g;
    g.access_token = json["access_token"].get<std::string>();
    if (json.contains("refresh_token") && json["refresh_token"].is_string())
      g.refresh_token = json["refresh_token"].get<std::string>();
    if (json.contains("expires_in") && json["expires_in"].is_number()) g.expires_in = json["expires_in"].get<int>();
    if (json.contains("scope") && json["scope"].is_string()) g.scope = json["scope"].get<std::string>();
    return g;
  }
  // A 401 is about the client id in the Authorization header, not about the code or token, so it
  // gets its own error instead of the caller's.
  if (res->status == 401) {
    return Status::error(
        ErrorKind::kNotConfigured,
        "Reddit does not accept Tidora's client id. Check the Reddit app's client id and redirect URI.");
  }
  return Status::error(refused_kind, what);
}

// The redirect URI must be the one authorize_url sent, since OAuth compares the two; both come
// from options_.
Result<TokenGrant> RedditOAuth::exchange_code(const std::string& code, const std::string& account) {
  return token_call(
      net::form_body({{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", options_.redirect_uri}}),
      ErrorKind::kRefused, "Reddit refused the sign-in code; open Reddit sign-in again.", account);
}

// A refusal here becomes kUnauthorized where exchange_code uses kRefused, so callers can tell a
// lost sign-in from a bad code.
Result<TokenGrant> RedditOAuth::refresh(const std::string& refresh_token, const std::string& account) {
  return token_call(net::form_body({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}}),
                    ErrorKind::kUnauthorized, "Reddit no longer accepts Tidora's sign-in. Sign in to Reddit again.",
                    account);
}

// Any 2xx counts as confirmed, and the body is not read. `hint` tells Reddit which type of token
// is being revoked.
Status RedditOAuth::revoke(const std::string& token, const std::string& hint, const std::string& account) {
  auto res = post_form("/api/v1/revoke_token", net::form_body({{"token", token}, {"token_type_hint", hint}}), account);
  if (!res.is_ok()) return res.status();
  if (res->status >= 200 && res->status < 300) return Status::ok();
  return upstream_error("Reddit did not confirm the sign-out (HTTP " + std::to_string(res->status) + ").");
}

}  // namespace tidora::service::reddit
