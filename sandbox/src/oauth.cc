/*
 * Keeps three maps, for codes, refresh grants and access tokens, and moves a sign-in through them.
 * A code from issue_code is traded in redeem_code for an access token, plus a refresh grant when
 * the consent was permanent; refresh makes further access tokens from that grant, and
 * issue_implicit skips the code. Each access token records its refresh token, which is how revoke
 * finds the ones to remove. Expiry is checked on use against the caller's time, so callers should
 * pass one consistent clock.
 */
#include "oauth.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tidora::sandbox {
namespace {

constexpr double kCodeLifetime = 600;

constexpr std::array<std::string_view, 31> kScopes = {"account",
                                                      "announcements",
                                                      "creddits",
                                                      "edit",
                                                      "flair",
                                                      "history",
                                                      "identity",
                                                      "livemanage",
                                                      "modconfig",
                                                      "modcontributors",
                                                      "modflair",
                                                      "modlog",
                                                      "modmail",
                                                      "modnote",
                                                      "modothers",
                                                      "modposts",
                                                      "modself",
                                                      "modtraffic",
                                                      "modwiki",
                                                      "mysubreddits",
                                                      "privatemessages",
                                                      "read",
                                                      "report",
                                                      "save",
                                                      "structuredstyles",
                                                      "submit",
                                                      "subscribe",
                                                      "vote",
                                                      "wikiedit",
                                                      "wikiread",
                                                      "*"};

}  // namespace

// A plus sign also separates names, and repeated separators add nothing: "read, identity+read"
// gives identity and read. Unknown names stay in the result, so the caller has to look at *valid,
// which must not be null. Empty text gives an empty list and counts as valid.
std::vector<std::string> parse_scopes(const std::string& text, bool* valid) {
  *valid = true;
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    if (current.empty()) return;
    if (std::find(kScopes.begin(), kScopes.end(), current) == kScopes.end()) *valid = false;
    out.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '+')
      flush();
    else
      current += c;
  }
  // The last name has no separator after it, so it is still waiting in current.
  flush();
  std::sort(out.begin(), out.end());
  // unique drops only neighbouring duplicates, which is why the sort comes first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string join_scopes(const std::vector<std::string>& scopes) {
  std::string out;
  for (const auto& s : scopes) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

// A granted "*" satisfies every scope asked for.
bool AccessToken::has_scope(const std::string& scope) const {
  return std::find(scopes.begin(), scopes.end(), scope) != scopes.end() ||
         std::find(scopes.begin(), scopes.end(), "*") != scopes.end();
}

OAuthState::OAuthState() : random_(std::random_device{}()) {}

std::string OAuthState::random_token(std::size_t length) {
  static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  std::string out(length, '0');
  // The alphabet has exactly 64 characters, so the remainder picks each one equally often and
  // never reaches the string's closing null. Changing the alphabet means changing this number.
  for (auto& c : out) c = kAlphabet[random_() % 64];
  return out;
}

std::string OAuthState::issue_code(const std::string& client_id, const std::string& redirect_uri,
                                   std::vector<std::string> scopes, bool permanent, double now) {
  std::string code = random_token(30);
  codes_[code] = AuthCode{client_id, redirect_uri, std::move(scopes), permanent, now + kCodeLifetime};
  return code;
}

// The one place where access tokens are made, for all three grant types. The caller gets the
// lifetime in seconds, while the stored entry holds the absolute end time: a ttl of 3600 at time
// 1000 expires at 4600.
TokenSet OAuthState::new_access(const std::string& client_id, const std::string& refresh_token,
                                const std::vector<std::string>& scopes, double now, int ttl_seconds) {
  TokenSet set;
  set.access_token = "sbx-" + random_token(36);
  set.refresh_token = refresh_token;
  set.expires_in = ttl_seconds;
  set.scopes = scopes;
  access_[set.access_token] = AccessToken{client_id, refresh_token, scopes, now + ttl_seconds};
  return set;
}

std::optional<TokenSet> OAuthState::redeem_code(const std::string& code, const std::string& client_id,
                                                const std::string& redirect_uri, double now, int ttl_seconds) {
  auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  // The grant is copied out because erasing the entry invalidates the iterator. The erase comes
  // before the checks so that a failed attempt also spends the code.
  AuthCode grant = it->second;
  codes_.erase(it);
  // The end time itself is already too late: a code issued at 1000 works at 1599 and is refused at
  // 1600.
  if (grant.expires_at <= now || grant.client_id != client_id || grant.redirect_uri != redirect_uri) {
    return std::nullopt;
  }
  std::string refresh;
  if (grant.permanent) {
    refresh = "sbr-" + random_token(36);
    refresh_[refresh] = RefreshGrant{client_id, grant.scopes};
  }
  return new_access(client_id, refresh, grant.scopes, now, ttl_seconds);
}

std::optional<TokenSet> OAuthState::refresh(const std::string& refresh_token, const std::string& client_id, double now,
                                            int ttl_seconds) {
  auto it = refresh_.find(refresh_token);
  if (it == refresh_.end() || it->second.client_id != client_id) return std::nullopt;
  // The new token gets the grant's full scopes, and access tokens made earlier from the same grant
  // stay in force.
  return new_access(client_id, refresh_token, it->second.scopes, now, ttl_seconds);
}

TokenSet OAuthState::issue_implicit(const std::string& client_id, std::vector<std::string> scopes, double now,
                                    int ttl_seconds) {
  return new_access(client_id, "", scopes, now, ttl_seconds);
}

void OAuthState::revoke(const std::string& token) {
  access_.erase(token);
  if (refresh_.erase(token) > 0) {
    // Runs only when the token was a refresh token; revoking an access token leaves its refresh
    // grant able to make new ones.
    std::erase_if(access_, [&](const auto& entry) { return entry.second.refresh_token == token; });
  }
}

// The pointer leads into access_, so it must not be used after revoke, clear or restore has
// removed that entry. Adding other tokens does not move it.
const AccessToken* OAuthState::find_access(const std::string& token, double now) const {
  auto it = access_.find(token);
  if (it == access_.end() || it->second.expires_at <= now) return nullptr;
  return &it->second;
}

void OAuthState::clear() {
  codes_.clear();
  refresh_.clear();
  access_.clear();
}

OAuthSnapshot OAuthState::snapshot() const { return OAuthSnapshot{codes_, refresh_, access_}; }

void OAuthState::restore(OAuthSnapshot snapshot) {
  codes_ = std::move(snapshot.codes);
  refresh_ = std::move(snapshot.refresh);
  access_ = std::move(snapshot.access);
}

}  // namespace tidora::sandbox
