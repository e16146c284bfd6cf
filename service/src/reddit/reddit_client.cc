/*
 * Sends requests to Reddit with the account's token and decides which outcomes are worth another
 * try. get and post both end in send, which takes a turn at the pacer, then the token, then sends,
 * and tells the slot the outcome before it returns, holds the account back or loops.
 * get_with_token bypasses that loop for a token passed in by the caller. The end of the wait
 * Reddit asked for is an atomic, so threads share it without a lock.
 */
#include "reddit/reddit_client.h"

#include <cstdlib>

namespace tidora::service::reddit {
namespace {

bool retryable(int status) { return status >= 500 || status == 408; }

// /api/v1/me gets ?raw_json=1 and /api/info?id=t1_a gets &raw_json=1. Without it Reddit escapes
// angle brackets and ampersands in the text it returns.
std::string with_raw_json(const std::string& path) {
  return path + (path.find('?') == std::string::npos ? "?" : "&") + "raw_json=1";
}

// Gives 1 s, 2 s and 4 s for attempts 0, 1 and 2.
std::chrono::milliseconds backoff(int attempt) { return std::chrono::milliseconds(1000LL << attempt); }

}  // namespace

void RedditClient::remember_asked_wait(std::chrono::milliseconds wait) {
  auto until = std::chrono::duration_cast<std::chrono::milliseconds>((clock_.now() + wait).time_since_epoch());
  std::int64_t seen = asked_until_ms_.load();
  // Only moves the end later: after a wait of 10 min, one of 1 min leaves it alone. A failed
  // exchange reloads seen, so a later end set by another thread is kept too.
  while (seen < until.count() && !asked_until_ms_.compare_exchange_weak(seen, until.count())) {
  }
}

std::optional<Clock::TimePoint> RedditClient::asked_wait_until() {
  Clock::TimePoint until{std::chrono::milliseconds(asked_until_ms_.load())};
  // The initial 0 lies in the past, so it reads as no wait.
  if (until <= clock_.now()) return std::nullopt;
  return until;
}

Result<net::InboundResponse> RedditClient::get(const std::string& path_and_query, RequestKind kind, int retries) {
  return send("GET", with_raw_json(path_and_query), "", kind, retries);
}

Result<net::InboundResponse> RedditClient::post(const std::string& path,
                                                std::vector<std::pair<std::string, std::string>> fields) {
  fields.emplace_back("api_type", "json");
  return send("POST", with_raw_json(path), net::form_body(fields), RequestKind::kRun, kMaxRetries);
}

net::OutboundRequest RedditClient::request(const std::string& method, const std::string& path_and_query,
                                           const std::string& body, const std::string& token,
                                           const std::string& account) const {
  net::OutboundRequest req;
  req.method = method;
  req.url = options_.api_base + path_and_query;
  req.body = body;
  req.timeout_ms = options_.timeout_ms;
  req.headers = {{"Authorization", "bearer " + token}, {"User-Agent", user_agent(account)}};
  if (method == "POST") req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return req;
}

// A 401 is an ordinary answer here, and the kept tokens are neither used nor refreshed.
Result<net::InboundResponse> RedditClient::get_with_token(const std::string& path, const std::string& access_token,
                                                          const std::string& account) {
  auto slot = pacer_.acquire(RequestKind::kLoad);
  auto res = http_.send(request("GET", with_raw_json(path), "", access_token, account));
  if (res.is_ok()) {
    slot.note(*res);
  } else {
    slot.note_no_answer();
  }
  return res;
}

Result<net::InboundResponse> RedditClient::send(const std::string& method, const std::string& path_and_query,
                                                const std::string& body, RequestKind kind, int max_retries) {
  // Covers the whole call, so a second 401 ends it even when other retries came in between.
  bool refreshed = false;
  int retries = 0;
  std::string last_problem;
  for (;;) {
    // The token is taken once it is this request's turn: a wait at the pacer may be long enough
    // for a token taken before it to lapse.
    auto slot = pacer_.acquire(kind);
    auto token = tokens_.access_token(false);
    if (!token.is_ok()) return token.status();
    auto res = http_.send(request(method, path_and_query, body, *token, tokens_.username().value_or("")));
    if (!res.is_ok()) {
      slot.note_no_answer();
      // Reddit may have applied a write that got no answer, so it is not repeated; other failures
      // to send are retried for a POST too.
      if (method == "POST" && res.status().kind() == ErrorKind::kNoAnswer) return res.status();
      last_problem = res.status().message();
      // With max_retries 3 this lets 0, 1 and 2 through and breaks at 3, which makes four
      // attempts.
      if (retries++ >= max_retries) break;
      slot.hold_for(backoff(retries - 1));
      continue;
    }
    slot.note(*res);
    if (res->status == 401) {
      if (refreshed) {
        return Status::error(ErrorKind::kUnauthorized,
                             "Reddit no longer accepts Tidora's sign-in. Sign in to Reddit again.");
      }
      refreshed = true;
      if (auto t = tokens_.access_token(true); !t.is_ok()) return t.status();
      continue;
    }
    if (res->status == 429) {
      last_problem = "Reddit is limiting requests (HTTP 429)";
      if (retries++ >= max_retries) break;
      // retries is already raised here, so a first 429 without either header waits 2 s. A
      // retry-after of 7 gives 7250 ms, a reset of 60 gives 61000 ms.
      std::chrono::milliseconds wait = backoff(retries);
      if (auto ra = res->header("retry-after"); !ra.empty()) {
        wait = std::chrono::milliseconds(static_cast<long long>(std::strtod(ra.c_str(), nullptr) * 1000) + 250);
      } else if (auto reset = res->header("x-ratelimit-reset"); !reset.empty()) {
        wait = std::chrono::milliseconds(static_cast<long long>(std::strtod(reset.c_str(), nullptr) * 1000) + 1000);
      }
      slot.hold_for(wait);
      remember_asked_wait(wait);
      continue;
    }
    if (retryable(res->status) || res->status == 520 || res->status == 522) {
      // A write that failed this way may still have been applied: its caller reads the item back
      // before anything is sent again, so it is never repeated here.
      if (method == "POST") return res;
      last_problem = "Reddit answered HTTP " + std::to_string(res->status);
      if (retries++ >= max_retries) return res;  // the caller names the failure
      slot.hold_for(backoff(retries - 1));
      continue;
    }
    return res;
  }
  // Only failures to send and 429s break out of the loop; a last 5xx is returned as an answer.
  return upstream_error("Reddit could not be reached after " + std::to_string(max_retries + 1) +
                        " attempts: " + last_problem + ". Check the connection and try again.");
}

}  // namespace tidora::service::reddit
