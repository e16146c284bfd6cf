/*
 * Grants a restart only while fewer than the maximum remain in a sliding window, relying on times
 * that never go back.
 */
#include "restart_budget.h"

namespace tidora::shell {

bool RestartBudget::allow(Clock::time_point now) {
  if (exhausted_) return false;
  while (!restarts_.empty() && now - restarts_.front() >= window_) restarts_.pop_front();
  if (static_cast<int>(restarts_.size()) >= max_restarts_) {
    exhausted_ = true;
    return false;
  }
  restarts_.push_back(now);
  return true;
}

}  // namespace tidora::shell
