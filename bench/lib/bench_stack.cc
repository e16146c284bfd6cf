/*
 * Gives the benchmarks their timing and memory figures and a service process, alone or signed in
 * to a sandbox that stands in for Reddit. A BenchStack fixes the callback address first, then
 * starts the sandbox, then the service with the sandbox's address in its environment, and last
 * walks the OAuth sign-in over loopback HTTP. Each step needs the one before it, so start stops at
 * the first failure and leaves the reason in the caller's string.
 */
#include "bench_stack.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "net/http_client.h"

namespace tidora::bench {
namespace {

std::string callback_of(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/api/auth/reddit/callback"; }

}  // namespace

// The fallback covers only an unset variable; a value with no leading number reads as 0.
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Sorts its own copy, so the caller's samples keep their order. Four values give index 2, the
// third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

namespace {
// Finds the line that starts with `field`, colon included; atol then skips the padding and stops
// before the unit. A process that is gone has no file to read, which ends in -1.
long status_kb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  }
  return -1;
}
}  // namespace

long rss_kb(pid_t pid) { return status_kb(pid, "VmRSS:"); }
long peak_rss_kb(pid_t pid) { return status_kb(pid, "VmHWM:"); }

httplib::Headers app_headers(int port) {
  return {{"Host", "127.0.0.1:" + std::to_string(port)}, {"Origin", service::testing::kAppOrigin}};
}

std::unique_ptr<ServiceProcess> start_service(const std::string& dir, int port) {
  auto service = std::make_unique<ServiceProcess>(dir);
  std::string error;
  if (!service->start_on(port, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  return service;
}

BenchStack::BenchStack(sandbox::Options options, int port, std::string dir)
    : options_(std::move(options)), port_(port), dir_(std::move(dir)) {
  // Set before either process exists, because the sandbox and the service must be given the same
  // callback address.
  options_.redirect_uri = callback_of(port);
  if (dir_.empty()) {
    own_dir_ = std::make_unique<service::testing::TempDir>();
    dir_ = own_dir_->path();
  }
}

BenchStack::~BenchStack() {
  // The service goes first, while the sandbox it calls is still up. The pointer is null when the
  // sandbox failed to start.
  if (service_) service_->stop(SIGTERM);
  service_.reset();
  sandbox_.reset();
}

bool BenchStack::start(std::string* error) {
  sandbox_ = std::make_unique<sandbox::Sandbox>(options_);
  if (const Status started = sandbox_->start(); !started.is_ok()) {
    *error = "sandbox: " + started.message();
    return false;
  }
  service_ = std::make_unique<ServiceProcess>(
      dir_, std::map<std::string, std::string>{{"TIDORA_REDDIT_CLIENT_ID", options_.client_id},
                                               {"TIDORA_REDDIT_REDIRECT_URI", options_.redirect_uri},
                                               {"TIDORA_REDDIT_AUTH_BASE", sandbox_->base_url()},
                                               {"TIDORA_REDDIT_API_BASE", sandbox_->base_url()}});
  if (!service_->start_on(port_, error)) return false;
  return sign_in(error);
}

bool BenchStack::sign_in(std::string* error) {
  auto begin = service_->post("/api/auth/reddit/start", "{}");
  auto query = service::testing::query_of(begin.body.value("url", ""));
  std::vector<std::pair<std::string, std::string>> form;
  // The consent form repeats the query of the service's own sign-in address, so `state` comes back
  // to the service unchanged.
  for (const char* key : {"client_id", "response_type", "state", "redirect_uri", "duration", "scope"})
    form.emplace_back(key, query[key]);
  form.emplace_back("answer", "allow");
  httplib::Client sandbox_client("127.0.0.1", sandbox_->port());
  auto consent =
      sandbox_client.Post("/api/v1/authorize", service::net::form_body(form), "application/x-www-form-urlencoded");
  // httplib does not follow redirects unless told to, so the 302 and its Location can be read
  // here.
  if (!consent || consent->status != 302) {
    *error = "consent failed";
    return false;
  }
  const std::string back = consent->get_header_value("Location");
  if (back.find("/api/") == std::string::npos) {
    *error = "consent sent nowhere: " + back;
    return false;
  }
  httplib::Client service_client("127.0.0.1", port_);
  // Keeps the path and query from "/api/" on and sends them to the service's port.
  auto callback = service_client.Get(back.substr(back.find("/api/")));
  if (!callback || callback->get_header_value("Location").find("result=connected") == std::string::npos) {
    *error = "sign-in did not connect: " + (callback ? callback->get_header_value("Location") : "no answer");
    return false;
  }
  return true;
}

nlohmann::json BenchStack::request_log() const {
  httplib::Client sandbox_client("127.0.0.1", sandbox_->port());
  auto log = sandbox_client.Get("/__sandbox/requests");
  // Parsing without exceptions turns a malformed body into a discarded value, which is no array
  // and so becomes the empty log.
  auto parsed = log ? nlohmann::json::parse(log->body, nullptr, false) : nlohmann::json();
  return parsed.is_array() ? parsed : nlohmann::json::array();
}

}  // namespace tidora::bench
