// RedditClient: authenticated requests to Reddit's API host, all through the account's Pacer.
// Adds the bearer token, the User-Agent, raw_json=1 and api_type=json; refreshes the token once on
// a 401; waits and retries a bounded number of times on a 429 (Retry-After, else the reset), on a
// 5xx/408/520/522 and on a network failure. Every request has a timeout. Thread-safe (requests
// queue at the pacer).
#pragma once

#include <string>
#include <vector>

#include "app/config.h"
#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/pacer.h"
#include "reddit/token_keeper.h"

namespace tidora::service::reddit {

class RedditClient {
 public:
  static constexpr int kMaxRetries = 3;

  RedditClient(const Config& config, net::HttpClient& http, Clock& clock, Pacer& pacer, TokenKeeper& tokens)
      : config_(config), http_(http), clock_(clock), pacer_(pacer), tokens_(tokens) {}

  // GET `path_and_query` (raw_json=1 is added). Answers Reddit's final answer, whatever its status,
  // once at most `retries` retries are spent; fails kUnauthorized when the sign-in is gone,
  // kUpstream when Reddit could not be reached or kept limiting. Reads are paced as a history load
  // unless told otherwise.
  Result<net::InboundResponse> get(const std::string& path_and_query, RequestKind kind = RequestKind::kLoad,
                                   int retries = kMaxRetries);
  // POST a form (api_type=json is added); paced as a step of a run. A POST that went out without an
  // answer is never sent again here: it fails kNoAnswer, and the caller reads the item back.
  Result<net::InboundResponse> post(const std::string& path, std::vector<std::pair<std::string, std::string>> fields);

  Pacer& pacer() { return pacer_; }

 private:
  Result<net::InboundResponse> send(const std::string& method, const std::string& path_and_query,
                                    const std::string& body, RequestKind kind, int max_retries);
  const Config& config_;
  net::HttpClient& http_;
  Clock& clock_;
  Pacer& pacer_;
  TokenKeeper& tokens_;
};

}  // namespace tidora::service::reddit
