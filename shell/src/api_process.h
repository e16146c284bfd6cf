// ApiProcess: the holder of one child process of the local API service, stored (through
// ApiService) in the application's state store. A watcher thread waits for the child to end and
// reaps it, so it never lingers as a zombie; when the child ends on its own (not through stop),
// ON_EXIT is called on that thread with the wait status. stop() kills and reaps the child;
// destroying the holder stops it too. Thread-safe: the first stop takes the child, later ones find
// the holder empty.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

namespace tidora::shell {

class ApiProcess {
 public:
  using ExitListener = std::function<void(int wait_status)>;

  explicit ApiProcess(pid_t child, ExitListener on_exit = {});
  ~ApiProcess() { stop(); }
  ApiProcess(const ApiProcess&) = delete;
  ApiProcess& operator=(const ApiProcess&) = delete;

  // Kills the child at once with SIGKILL (no grace period: the service keeps its data safe on its
  // own) and waits until it is reaped. A child that has already ended is only reaped; every error
  // is ignored; ON_EXIT is not called. Called from ON_EXIT itself it does not wait.
  void stop();

  // The child's process id while it runs and the holder has it.
  std::optional<pid_t> child() const;

  struct Watch;  // shared with the watcher thread (api_process.cc)

 private:
  std::shared_ptr<Watch> watch_;
};

}  // namespace tidora::shell
