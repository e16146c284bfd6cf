// Test twins of the service's interfaces: a clock that only moves when told (or when something
// sleeps on it), an HTTP client that answers from a script and records every request, and a
// secret store that can be made to fail; and the Reddit options and rate headers those scripts use.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/reddit_options.h"
#include "secrets/secret_store.h"

namespace tidora::service::testing {

class FakeClock final : public Clock {
 public:
  TimePoint now() override {
    std::lock_guard lock(mu_);
    return now_;
  }
  void sleep_for(std::chrono::milliseconds d) override {
    std::lock_guard lock(mu_);
    now_ += d;
    slept_ += d;
  }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mu_);
    now_ += d;
  }
  std::chrono::milliseconds slept() {
    std::lock_guard lock(mu_);
    return slept_;
  }

 private:
  std::mutex mu_;
  TimePoint now_ = TimePoint(std::chrono::seconds(1'800'000'000));
  std::chrono::milliseconds slept_{0};
};

// Answers each request with the first scripted answer whose matcher accepts it (a matcher is a
// substring of the URL); an answer is used once unless `sticky`.
class ScriptedHttp final : public net::HttpClient {
 public:
  struct Scripted {
    std::string url_part;
    Result<net::InboundResponse> answer;
    bool sticky = false;
  };
  void on(std::string url_part, int status, std::string body, std::map<std::string, std::string> headers = {},
          bool sticky = false) {
    net::InboundResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    script_.push_back({std::move(url_part), r, sticky});
  }
  void fail(std::string url_part, bool sticky = false) {
    script_.push_back({std::move(url_part), upstream_error("Connection refused"), sticky});
  }
  // The request goes out and its answer never comes (a timeout after sending).
  void no_answer(std::string url_part, bool sticky = false) {
    script_.push_back({std::move(url_part), Status::error(ErrorKind::kNoAnswer, "Timeout was reached"), sticky});
  }
  Result<net::InboundResponse> send(const net::OutboundRequest& request) override {
    std::lock_guard lock(mu_);
    sent_.push_back(request);
    for (auto it = script_.begin(); it != script_.end(); ++it) {
      if (request.url.find(it->url_part) != std::string::npos) {
        auto answer = it->answer;
        if (!it->sticky) script_.erase(it);
        return answer;
      }
    }
    return upstream_error("no scripted answer for " + request.url);
  }
  // Forgets the answers not used yet (the record of sent requests stays).
  void clear() {
    std::lock_guard lock(mu_);
    script_.clear();
  }
  std::vector<net::OutboundRequest> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }
  int count(const std::string& url_part) {
    int n = 0;
    for (const auto& r : sent()) n += r.url.find(url_part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  std::mutex mu_;
  std::deque<Scripted> script_;
  std::vector<net::OutboundRequest> sent_;
};

class FailingStore final : public secrets::SecretStore {
 public:
  Result<std::optional<std::string>> load(const std::string&) override { return internal_error("no Secret Service"); }
  Status save(const std::string&, const std::string&) override { return internal_error("no Secret Service"); }
  Status remove(const std::string&) override { return internal_error("no Secret Service"); }
  bool persistent() const override { return true; }
};

// A store that keeps secrets in memory but stands in for the system store.
class SystemLikeStore final : public secrets::SecretStore {
 public:
  Result<std::optional<std::string>> load(const std::string& key) override { return inner_->load(key); }
  Status save(const std::string& key, const std::string& secret) override { return inner_->save(key, secret); }
  Status remove(const std::string& key) override { return inner_->remove(key); }
  bool persistent() const override { return true; }
  // Stands in for a Secret Service with no keyring yet: the first save makes one.
  bool keyring_to_be_made() override { return without_keyring && !inner_->load("reddit")->has_value(); }
  bool without_keyring = false;

 private:
  std::unique_ptr<secrets::SecretStore> inner_ = secrets::make_memory_store();
};

// Options that point a Reddit account at hosts only a ScriptedHttp answers.
inline reddit::RedditOptions scripted_reddit_options() {
  reddit::RedditOptions options;
  options.client_id = "client";
  options.auth_base = "https://auth";
  options.api_base = "https://api";
  return options;
}

inline std::map<std::string, std::string> rate_headers(double remaining, double used, int reset) {
  return {{"x-ratelimit-remaining", std::to_string(remaining)},
          {"x-ratelimit-used", std::to_string(used)},
          {"x-ratelimit-reset", std::to_string(reset)}};
}

}  // namespace tidora::service::testing
