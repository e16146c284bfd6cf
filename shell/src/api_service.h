// ApiService: the local API service for the whole run, stored once in the host's state store by
// the setup hook. It launches the service, and when the child ends on its own (a crash, a kill)
// it starts it again with the same plan and environment, so on the same port, keeping the logs,
// as long as the RestartBudget allows (3 within a minute); then it says so, with the service's own
// last error and the way out (service_failure.h), in the service's error log and on standard
// error, keeps that failure for the page to ask for, and leaves it down. stop() (the main window's close) ends the
// child and any restarting. Thread-safe; restarts happen on the ended child's watcher thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api_process.h"
#include "platform/host.h"
#include "restart_budget.h"
#include "service_failure.h"
#include "spawn_api.h"
#include "tidora/status.h"

namespace tidora::shell {

class ApiService : public std::enable_shared_from_this<ApiService> {
 public:
  static std::shared_ptr<ApiService> create(LaunchPlan plan, ApiEnvironment env,
                                            RestartBudget budget = RestartBudget());
  ~ApiService() { stop(); }
  ApiService(const ApiService&) = delete;
  ApiService& operator=(const ApiService&) = delete;

  // The first launch (the logs start empty); launch_api's error on failure.
  Status start();
  // Stops the child and every restart from then on. Later calls do nothing.
  void stop();
  // The running child's process id, if any.
  std::optional<pid_t> child() const;
  // Why the service is down for good, once its restarts are spent (or it could not be started
  // again); nothing while it runs or restarts.
  std::optional<ServiceFailure> failure() const;

 private:
  ApiService(LaunchPlan plan, ApiEnvironment env, RestartBudget budget);
  Status launch_locked(bool keep_logs);
  void on_exit(int wait_status);
  void log(const std::string& line) const;

  const LaunchPlan plan_;
  const ApiEnvironment env_;
  mutable std::mutex mutex_;
  RestartBudget budget_;
  std::unique_ptr<ApiProcess> process_;
  std::optional<ServiceFailure> failure_;
  bool stopped_ = false;
};

// Finds the service (plan_launch from the shell's folders), starts it on API_PORT with the UI's
// origins in its environment, and stores its ApiService in the host's state store. Main thread,
// inside the setup hook; fails with plan_launch's or launch_api's message.
Status spawn_api(platform::Host& host, int api_port);

// How a child ended, for the log: "exit status N" or "signal N".
std::string describe_wait_status(int wait_status);

}  // namespace tidora::shell
