// RedditFixture: the sandbox (in this test process, over real loopback HTTP) as Reddit, and the
// built tidora-api pointed at it, with helpers that play the person's part in the sign-in.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sandbox.h"
#include "tests/service_process.h"

namespace tidora::service::testing {

// A plain HTTP call to any loopback address (the sandbox, or the service without its extra headers).
Answer http_call(const std::string& method, const std::string& url, const std::string& body = "",
                 const std::string& content_type = "", const std::map<std::string, std::string>& headers = {});

// "Clicks" Allow (or Decline) on the sandbox's consent page of `authorize_url` by posting its form,
// as the sample account `user` (the sandbox's first when empty); answers the address the sandbox
// redirects to.
std::string click_consent(const std::string& authorize_url, bool allow = true, const std::string& user = "");

class RedditFixture : public ::testing::Test {
 protected:
  // Sandbox options with a budget so large that pacing does not slow a test not about pacing.
  static sandbox::Options roomy();

  // Starts the sandbox with `options` (the redirect URI is filled in) and the service against it.
  void start(sandbox::Options options = {}, std::map<std::string, std::string> env = {});
  void TearDown() override;

  // "Clicks" Allow (or Decline) on the consent page of `authorize_url`; answers the address the
  // sandbox redirects to.
  std::string consent(const std::string& authorize_url, bool allow = true);
  // Signs in through the sign-in window flow (as the sample account `user`, the first when empty);
  // asserts it ends connected.
  void sign_in(const std::string& user = "");

  Answer sandbox_get(const std::string& path);
  Answer sandbox_post(const std::string& path, const nlohmann::json& body);
  nlohmann::json sandbox_items();
  // The first of the sandbox's items for which `pred` holds; a failure naming `what` when none does.
  nlohmann::json sandbox_item(const std::function<bool(const nlohmann::json&)>& pred,
                              const std::string& what = "matching");
  nlohmann::json sandbox_item_named(const std::string& name);
  // Requests the sandbox logged for `path` (exact), optionally with `status`.
  int count_requests(const std::string& path, int status = -1);

  // Starts the service again on its port, over the same history, once the caller has stopped it.
  void restart_service();

  // Moves the sandbox's clock forward.
  void advance_sandbox(double seconds) { offset_ += seconds; }

  TempDir dir_;
  std::unique_ptr<sandbox::Sandbox> sandbox_;
  std::unique_ptr<ServiceProcess> service_;
  std::atomic<double> offset_{0};
  std::map<std::string, std::string> service_env_;
};

}  // namespace tidora::service::testing
