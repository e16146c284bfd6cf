// A small libcurl client for the sandbox's tests, and a fixture that runs a Sandbox on port 0
// with a clock the test moves. Requests never follow redirects, as Reddit clients must not.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sandbox.h"

namespace tidora::sandbox::testing {

inline constexpr const char* kAgent = "test:io.tidora.sandbox-tests:v0.1.0 (by /u/tidora_dev)";
inline constexpr const char* kRedirect = "http://127.0.0.1:8787/api/auth/reddit/callback";

struct HttpResponse {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  nlohmann::json json() const;
  std::string header(const std::string& name) const;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Form-encodes fields.
std::string form(const Fields& fields);

class HttpClient {
 public:
  explicit HttpClient(std::string base) : base_(std::move(base)) {}
  HttpResponse get(const std::string& path, const std::vector<std::string>& headers = {}) const;
  HttpResponse post(const std::string& path, const std::string& body, const std::string& content_type,
                    const std::vector<std::string>& headers = {}) const;
  HttpResponse post_form(const std::string& path, const Fields& fields,
                         const std::vector<std::string>& headers = {}) const;
  HttpResponse del(const std::string& path, const std::vector<std::string>& headers = {}) const;

 private:
  HttpResponse perform(const std::string& method, const std::string& path, const std::string* body,
                       const std::vector<std::string>& headers) const;
  std::string base_;
};

struct Tokens {
  std::string access;
  std::string refresh;
};

// Starts a sandbox with the given options (port 0, a fixed history end and a test clock).
class SandboxTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1800000010;  // 10 s into a 600 s window

  void start(Options options = {});
  void TearDown() override;

  // Signs in through the consent form and the token endpoint. Fails the test on any step.
  Tokens sign_in(const std::string& scope = "identity history read edit", const std::string& duration = "permanent");
  // Headers for an API call with this access token and a good User-Agent.
  std::vector<std::string> api(const std::string& access) const;
  // The inspection view of every own item.
  nlohmann::json items() const;
  nlohmann::json item(const std::string& name) const;

  std::unique_ptr<Sandbox> sandbox_;
  std::unique_ptr<HttpClient> http_;
  std::shared_ptr<std::atomic<double>> now_ = std::make_shared<std::atomic<double>>(kStart);
};

}  // namespace tidora::sandbox::testing
