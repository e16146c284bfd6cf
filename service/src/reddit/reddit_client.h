// RedditClient: authenticated requests to Reddit's API host, all through the account's Pacer.
// Adds the bearer token, the User-Agent, raw_json=1 and api_type=json; refreshes the token once on
// a 401; waits and retries a bounded number of times on a 429 (Retry-After, else the reset), on a
// 5xx/408/520/522 and on a network failure. Every request has a timeout. Thread-safe (requests
// queue at the pacer).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/pacer.h"
#include "reddit/reddit_options.h"
#include "reddit/token_keeper.h"

namespace tidora::service::reddit {

class RedditClient {
 public:
  static constexpr int kMaxRetries = 3;

  RedditClient(const RedditOptions& options, net::HttpClient& http, Clock& clock, Pacer& pacer, TokenKeeper& tokens)
      : options_(options), http_(http), clock_(clock), pacer_(pacer), tokens_(tokens) {}

  // GET `path_and_query` (raw_json=1 is added). Answers Reddit's final answer, whatever its status,
  // once at most `retries` retries are spent; fails kUnauthorized when the sign-in is gone,
  // kUpstream when Reddit could not be reached or kept limiting. Reads are paced as a history load
  // unless told otherwise.
  Result<net::InboundResponse> get(const std::string& path_and_query, RequestKind kind = RequestKind::kLoad,
                                   int retries = kMaxRetries);
  // POST a form (api_type=json is added); paced as a step of a run. A POST that went out without an
  // answer is never sent again here: it fails kNoAnswer, and the caller reads the item back.
  Result<net::InboundResponse> post(const std::string& path, std::vector<std::pair<std::string, std::string>> fields);

  // GET with the access token of a sign-in not kept yet, to learn whose it is: paced as a load and
  // sent once, without the refresh a kept sign-in gets; a failure to reach Reddit is passed back
  // as it came. `account` is the name known before the answer (empty when none), for the User-Agent.
  Result<net::InboundResponse> get_with_token(const std::string& path, const std::string& access_token,
                                              const std::string& account);

  // Holds every request of the account for `wait`: Reddit asked for it in a write's answer
  // (RATELIMIT) rather than in its headers.
  void hold(std::chrono::milliseconds wait) {
    pacer_.hold(wait);
    remember_asked_wait(wait);
  }

  // The end of the wait Reddit last asked for (a 429 or a RATELIMIT answer) while it is still
  // ahead; nothing otherwise. Tidora's own spacing and back-off are not such a wait. The page shows
  // it ("Reddit asked Tidora to wait until 14:40") and counts it in the time left.
  std::optional<Clock::TimePoint> asked_wait_until();

 private:
  net::OutboundRequest request(const std::string& method, const std::string& path_and_query, const std::string& body,
                               const std::string& token, const std::string& account) const;
  Result<net::InboundResponse> send(const std::string& method, const std::string& path_and_query,
                                    const std::string& body, RequestKind kind, int max_retries);
  void remember_asked_wait(std::chrono::milliseconds wait);
  const RedditOptions options_;
  net::HttpClient& http_;
  Clock& clock_;
  Pacer& pacer_;
  TokenKeeper& tokens_;
  // Milliseconds since the epoch at which the last wait Reddit asked for ends; 0 for none.
  std::atomic<std::int64_t> asked_until_ms_{0};
};

}  // namespace tidora::service::reddit
