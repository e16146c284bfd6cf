#include "api_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace tidora::shell {

// What the holder and its watcher thread share; the thread keeps it alive until it is done.
struct ApiProcess::Watch {
  std::mutex mutex;
  std::condition_variable done_changed;
  pid_t pid = -1;
  bool reaped = false;    // the process id is no longer ours: never signal it again
  bool stopping = false;  // stop() was called: the end is expected
  bool done = false;      // the watcher has reaped the child and told the listener
  std::thread::id watcher;
  ExitListener on_exit;
};

namespace {

// Waits for the child to end, then reaps it under the lock, so that stop() signals a process that
// is still ours (running, or a zombie) or none at all.
void watch_child(const std::shared_ptr<ApiProcess::Watch>& watch) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(watch->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  int status = 0;
  bool report = false;
  {
    std::lock_guard lock(watch->mutex);
    while (waitpid(watch->pid, &status, 0) < 0 && errno == EINTR) {
    }
    watch->reaped = true;
    report = !watch->stopping && watch->on_exit;
  }
  if (report) watch->on_exit(status);
  {
    std::lock_guard lock(watch->mutex);
    watch->done = true;
  }
  watch->done_changed.notify_all();
}

}  // namespace

ApiProcess::ApiProcess(pid_t child, ExitListener on_exit) : watch_(std::make_shared<Watch>()) {
  watch_->pid = child;
  watch_->on_exit = std::move(on_exit);
  std::lock_guard lock(watch_->mutex);
  std::thread watcher([watch = watch_] { watch_child(watch); });
  watch_->watcher = watcher.get_id();
  watcher.detach();
}

void ApiProcess::stop() {
  std::unique_lock lock(watch_->mutex);
  watch_->stopping = true;
  if (!watch_->reaped) kill(watch_->pid, SIGKILL);
  if (std::this_thread::get_id() == watch_->watcher) return;
  watch_->done_changed.wait(lock, [&] { return watch_->done; });
}

std::optional<pid_t> ApiProcess::child() const {
  std::lock_guard lock(watch_->mutex);
  if (watch_->stopping || watch_->reaped) return std::nullopt;
  return watch_->pid;
}

}  // namespace tidora::shell
