// ApiProcess: the holder of the local API service's child process, stored once in the application's
// state store. stop() kills and reaps the child; destroying the holder stops it too. Thread-safe:
// the first stop takes the child, later ones find the holder empty.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

namespace tidora::shell {

class ApiProcess {
 public:
  explicit ApiProcess(pid_t child) : child_(child) {}
  ~ApiProcess() { stop(); }
  ApiProcess(const ApiProcess&) = delete;
  ApiProcess& operator=(const ApiProcess&) = delete;

  // Takes the child out, kills it at once with SIGKILL (no grace period: the service keeps its data
  // safe on its own) and waits to reap it, all under the holder's lock. A child that has already
  // ended is only reaped; every error is ignored. Does nothing when the holder is empty.
  void stop();

  // The child's process id while the holder has one.
  std::optional<pid_t> child() const;

 private:
  mutable std::mutex mutex_;
  std::optional<pid_t> child_;
};

}  // namespace tidora::shell
