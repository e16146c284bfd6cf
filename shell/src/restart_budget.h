// How often the shell starts the local API service again after it ended on its own: at most
// MAX_RESTARTS within any WINDOW; past that the service is left down for the rest of the run, so a
// service that cannot start does not spin. Pure; the caller passes the time.
#pragma once

#include <chrono>
#include <deque>

namespace tidora::shell {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RestartBudget(int max_restarts = 3, Clock::duration window = std::chrono::minutes(1))
      : max_restarts_(max_restarts), window_(window) {}

  // At an unexpected end at NOW: whether to start the service again (the restart is counted).
  // Once refused, every later call refuses too.
  bool allow(Clock::time_point now);

  // Restarts counted within the window up to the last call (the one allowed included).
  int recent() const { return static_cast<int>(restarts_.size()); }
  int max_restarts() const { return max_restarts_; }

 private:
  int max_restarts_;
  Clock::duration window_;
  std::deque<Clock::time_point> restarts_;
  bool exhausted_ = false;
};

}  // namespace tidora::shell
