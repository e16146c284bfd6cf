// What the C++ benchmarks share: the built service started on a chosen port, a sandbox as Reddit
// with the service signed in to it (BenchStack), and the small measures they all print (a median,
// milliseconds since a moment, a process's resident memory). Single-threaded use per object; each
// BenchStack owns its own sandbox, service and (unless given one) process directory.
#pragma once

#include <sys/types.h>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox.h"
#include "tests/service_process.h"

namespace tidora::bench {

using Clock = std::chrono::steady_clock;
using service::testing::kAppOrigin;
using service::testing::ServiceProcess;
using service::testing::TempDir;

// The whole number in environment variable `name`, or `fallback` when it is not set.
int env_int(const char* name, int fallback);

double ms_since(Clock::time_point t);
// The middle value of `v` (the upper one of an even count); `v` must not be empty.
double median(std::vector<double> v);
// The resident memory of process `pid` in KiB; -1 when it cannot be read.
long rss_kb(pid_t pid);
// The most resident memory process `pid` has held so far, in KiB; -1 when it cannot be read.
long peak_rss_kb(pid_t pid);

// The headers the app's page sends to the service on `port` (Host and the desktop Origin).
httplib::Headers app_headers(int port);

// Starts the built service in process directory `dir` on exactly `port`. On failure prints the
// reason on stderr and answers null.
std::unique_ptr<ServiceProcess> start_service(const std::string& dir, int port);

// A sandbox with `options` (its redirect address filled in for `port`) and the service on `port`
// pointed at it, signed in as the person would: the consent form posted as the Allow button does,
// then the callback. Stops both when destroyed.
class BenchStack {
 public:
  // `dir` is the service's process directory; empty means a fresh one of the stack's own.
  BenchStack(sandbox::Options options, int port, std::string dir = "");
  BenchStack(const BenchStack&) = delete;
  BenchStack& operator=(const BenchStack&) = delete;
  ~BenchStack();

  // Starts the sandbox and the service and signs in; false with the reason when any step fails
  // (the sign-in counts as failed unless the callback says the account is connected).
  bool start(std::string* error);

  ServiceProcess& service() { return *service_; }
  sandbox::Sandbox& sandbox() { return *sandbox_; }
  const sandbox::Options& options() const { return options_; }
  // Every request the sandbox has logged (path, status, time), oldest first; empty when it cannot
  // be read.
  nlohmann::json request_log() const;

 private:
  bool sign_in(std::string* error);

  sandbox::Options options_;
  int port_;
  std::unique_ptr<service::testing::TempDir> own_dir_;
  std::string dir_;
  std::unique_ptr<sandbox::Sandbox> sandbox_;
  std::unique_ptr<ServiceProcess> service_;
};

}  // namespace tidora::bench
