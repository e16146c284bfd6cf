// The sandbox's OAuth bookkeeping: single-use authorization codes (ten minutes, bound to client
// and redirect URI), access tokens with a lifetime, and refresh tokens that live until revoked
// and take their access tokens with them. Pure state; the caller holds the World's lock and
// passes the time in.
#pragma once

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tidora::sandbox {

// Splits a scope parameter (space- or comma-separated) into sorted, distinct names. Sets *valid
// to false when a name is not one of Reddit's scopes ("*" is allowed).
std::vector<std::string> parse_scopes(const std::string& text, bool* valid);
// "edit history identity read".
std::string join_scopes(const std::vector<std::string>& scopes);

struct TokenSet {
  std::string access_token;
  std::string refresh_token;  // "" for a temporary grant
  int expires_in = 0;
  std::vector<std::string> scopes;
};

struct AccessToken {
  std::string client_id;
  std::string refresh_token;  // the refresh token it came from, "" for none
  std::vector<std::string> scopes;
  double expires_at = 0;
  bool has_scope(const std::string& scope) const;
};

// A single-use authorization code waiting to be redeemed.
struct AuthCode {
  std::string client_id, redirect_uri;
  std::vector<std::string> scopes;
  bool permanent = false;
  double expires_at = 0;
};

// What a refresh token grants; it lives until revoked.
struct RefreshGrant {
  std::string client_id;
  std::vector<std::string> scopes;
};

// Every code and token in force, keyed by its value: what the state file keeps across restarts.
struct OAuthSnapshot {
  std::map<std::string, AuthCode> codes;
  std::map<std::string, RefreshGrant> refresh;
  std::map<std::string, AccessToken> access;
};

class OAuthState {
 public:
  OAuthState();

  // A new code for an accepted consent, valid for ten minutes from `now`.
  std::string issue_code(const std::string& client_id, const std::string& redirect_uri, std::vector<std::string> scopes,
                         bool permanent, double now);
  // Redeems a code once. Nothing when it is unknown, used, expired, or was issued for another
  // client or redirect URI (the code is spent either way, as a replayed code must not work later).
  std::optional<TokenSet> redeem_code(const std::string& code, const std::string& client_id,
                                      const std::string& redirect_uri, double now, int ttl_seconds);
  // A new access token from a live refresh token of this client; nothing otherwise. The refresh
  // token does not rotate and is given back.
  std::optional<TokenSet> refresh(const std::string& refresh_token, const std::string& client_id, double now,
                                  int ttl_seconds);
  // A temporary access token straight from consent (the implicit flow).
  TokenSet issue_implicit(const std::string& client_id, std::vector<std::string> scopes, double now, int ttl_seconds);
  // Revokes an access or refresh token; a refresh token takes every access token made from it.
  // Unknown tokens are not an error.
  void revoke(const std::string& token);
  // The live access token for a bearer value, or nullptr when it is unknown, revoked or expired.
  const AccessToken* find_access(const std::string& token, double now) const;

  // Whether this code, refresh token or access token (live or not) was issued here.
  bool knows(const std::string& token) const {
    return codes_.count(token) > 0 || refresh_.count(token) > 0 || access_.count(token) > 0;
  }

  void clear();
  // A copy of every code and token in force, and the way back: restore() replaces them all.
  OAuthSnapshot snapshot() const;
  void restore(OAuthSnapshot snapshot);

 private:
  std::string random_token(std::size_t length);
  TokenSet new_access(const std::string& client_id, const std::string& refresh_token,
                      const std::vector<std::string>& scopes, double now, int ttl_seconds);

  std::mt19937_64 random_;
  std::map<std::string, AuthCode> codes_;
  std::map<std::string, RefreshGrant> refresh_;
  std::map<std::string, AccessToken> access_;
};

}  // namespace tidora::sandbox
