#include "api_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace tidora::shell {

void ApiProcess::stop() {
  std::lock_guard lock(mutex_);
  if (!child_) return;
  const pid_t pid = *child_;
  child_.reset();
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::optional<pid_t> ApiProcess::child() const {
  std::lock_guard lock(mutex_);
  return child_;
}

}  // namespace tidora::shell
