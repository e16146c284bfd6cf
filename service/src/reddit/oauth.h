// RedditOAuth: Reddit's installed-app OAuth (no client secret): the authorize address, the code
// exchange, refresh and revoke on the auth host. Stateless apart from its configuration; safe from
// any thread. Token texts pass through and are never logged or put in an error message.
#pragma once

#include <string>

#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/reddit_options.h"

namespace tidora::service::reddit {

// `vote`, `save` and `report` let Tidora undo the person's traces: clear a vote, unsave, unhide.
constexpr const char* kScopes = "identity history read edit vote save report";

// Reddit's User-Agent rule: "desktop:io.tidora.desktop:v<version> (by /u/<name>)". The name is the
// build's publisher (CMake's TIDORA_REDDIT_PUBLISHER), else the signed-in account; with neither
// known (a build without a publisher, before sign-in) the part in brackets is left out.
std::string user_agent_of(const std::string& version, const std::string& publisher, const std::string& account);
// The same for this build.
std::string user_agent(const std::string& account = "");

struct TokenGrant {
  std::string access_token;
  std::string refresh_token;  // empty when the answer carried none
  int expires_in = 3600;
  std::string scope;
};

class RedditOAuth {
 public:
  RedditOAuth(const RedditOptions& options, net::HttpClient& http, Clock& clock)
      : options_(options), http_(http), clock_(clock) {}

  std::string authorize_url(const std::string& state) const;
  // Each call names `account` (the Reddit account Tidora knows it acts for, or empty when none is
  // known yet) in its User-Agent, as Reddit asks of every request.
  // Trades a sign-in code for tokens. Fails kRefused when Reddit refuses the code, kUpstream when
  // Reddit cannot be reached (after retries).
  Result<TokenGrant> exchange_code(const std::string& code, const std::string& account);
  // A new access token. Fails kUnauthorized when Reddit no longer accepts the refresh token (the
  // person must sign in again); kUpstream on a transient failure.
  Result<TokenGrant> refresh(const std::string& refresh_token, const std::string& account);
  // Revokes `token` (a refresh token also ends its access tokens). An unknown token is not an error.
  Status revoke(const std::string& token, const std::string& hint, const std::string& account);

 private:
  Result<net::InboundResponse> post_form(const std::string& path, const std::string& body, const std::string& account);
  Result<TokenGrant> token_call(const std::string& body, ErrorKind refused_kind, const std::string& what,
                                const std::string& account);
  const RedditOptions options_;
  net::HttpClient& http_;
  Clock& clock_;
};

std::string base64(const std::string& text);

}  // namespace tidora::service::reddit
