/*
 * Keeps one API child running and replaces it when it ends by itself. start() launches the first
 * child; its holder's watcher thread later calls on_exit, which launches the next one or records
 * why the service stays down. mutex_ guards the holder, budget, failure and stopped flag between
 * that thread and the callers. stop() sets the flag before it kills, so an exit handled after it
 * leads to no launch.
 */
#include "api_service.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "app_paths.h"
#include "shell_config.h"

namespace tidora::shell {

// The object must be owned by a shared_ptr, since launch_locked calls weak_from_this; make_shared
// could not reach the private constructor.
std::shared_ptr<ApiService> ApiService::create(LaunchPlan plan, ApiEnvironment env, RestartBudget budget) {
  return std::shared_ptr<ApiService>(new ApiService(std::move(plan), std::move(env), budget));
}

ApiService::ApiService(LaunchPlan plan, ApiEnvironment env, RestartBudget budget)
    : plan_(std::move(plan)), env_(std::move(env)), budget_(budget) {}

Status ApiService::start() {
  std::lock_guard lock(mutex_);
  return launch_locked(/*keep_logs=*/false);
}

// The caller holds mutex_. If the child ends at once, its on_exit waits for that lock, so process_
// is set before the exit is handled. On a restart the assignment destroys the old holder on its
// own watcher thread, where its stop() does not wait.
Status ApiService::launch_locked(bool keep_logs) {
  const auto child = launch_api(plan_, env_, keep_logs);
  if (!child.is_ok()) return child.status();
  // A strong pointer in the listener would keep the service alive through its own holder.
  std::weak_ptr<ApiService> self = weak_from_this();
  process_ = std::make_unique<ApiProcess>(child.value(), [self](int wait_status) {
    if (const auto service = self.lock()) service->on_exit(wait_status);
  });
  return Status::ok();
}

void ApiService::stop() {
  std::unique_ptr<ApiProcess> process;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    process.swap(process_);
  }
  // Outside the lock: an exit being reported at this moment waits for the lock, sees the stop and
  // returns, and only then is the child's watcher done.
  if (process) process->stop();
}

std::optional<pid_t> ApiService::child() const {
  std::lock_guard lock(mutex_);
  return process_ ? process_->child() : std::nullopt;
}

std::optional<ServiceFailure> ApiService::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ApiService::on_exit(int wait_status) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  const std::string how = describe_wait_status(wait_status);
  // allow() counts the restart it grants, so the first end logs 1 of 3. With the default budget,
  // the fourth end inside a minute is refused.
  if (!budget_.allow(RestartBudget::Clock::now())) {
    log("Tidora: the local API service stopped (" + how + ") after " + std::to_string(budget_.max_restarts()) +
        " restarts within a minute; it is not started again until Tidora restarts.");
    failure_ = read_service_failure(plan_.process_directory, how);
    log(failure_->log_line());
    process_.reset();  // the ended child's holder; its watcher is this thread, so no wait
    return;
  }
  log("Tidora: the local API service stopped (" + how + "); starting it again (" + std::to_string(budget_.recent()) +
      " of " + std::to_string(budget_.max_restarts()) + ").");
  const Status started = launch_locked(/*keep_logs=*/true);
  // A failed relaunch is not tried again, even with budget left: no child remains whose end could
  // call on_exit.
  if (!started.is_ok()) {
    log("Tidora: the local API service could not be started again: " + started.message());
    failure_ = ServiceFailure{"Tidora's local service could not be started again: " + started.message(),
                              "Install Tidora again if this happens at every start.",
                              plan_.process_directory / "tidora-api.stderr.log"};
    process_.reset();
  }
}

void ApiService::log(const std::string& line) const {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::ofstream out(plan_.process_directory / "tidora-api.stderr.log", std::ios::app);
  out << line << "\n";
}

Status spawn_api(platform::Host& host, int api_port) {
  const ShellConfig& config = shell_config();
  SidecarFolders folders;
  if (const auto executable = executable_path()) {
    folders.executable = executable->parent_path();
    folders.resource = resource_folder(*folders.executable);
  }
  folders.project = std::filesystem::path(config.project_folder);

  auto plan =
      plan_launch(folders, config.target_triple, application_data_folder_here(config.identifier), temporary_folder());
  if (!plan.is_ok()) return plan.status();
  // The service allows the UI's own origin, never "*": any web page the person opens could use it.
  const std::string web_origin = config.dev_url.substr(0, config.dev_url.size() - 1);
  auto service = ApiService::create(
      plan.value(), ApiEnvironment{.port = api_port, .web_origin = web_origin, .cors_origin = config.app_origin});
  const Status started = service->start();
  if (!started.is_ok()) return started;
  // Stored only after a successful start; after a failed one the local pointer is the last owner
  // and the service is destroyed on return.
  host.state().manage(std::move(service));
  return Status::ok();
}

std::string describe_wait_status(int wait_status) {
  // A raw status of 768 (3 << 8) gives exit status 3, and 9 gives signal 9.
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "signal " + std::to_string(WTERMSIG(wait_status));
  return "status " + std::to_string(wait_status);
}

}  // namespace tidora::shell
