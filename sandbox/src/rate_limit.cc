/*
 * Counts requests in one window at a time and starts again from zero when the window index
 * changes.
 */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

namespace tidora::sandbox {

// A window of at least 1 keeps count from dividing by zero.
RateLimiter::RateLimiter(int budget, int window_seconds)
    : budget_(std::max(0, budget)), window_(std::max(1, window_seconds)) {}

RateState RateLimiter::count(double now) {
  const auto index = static_cast<std::int64_t>(std::floor(now / window_));
  if (index != window_index_) {
    window_index_ = index;
    used_ = 0;
  }
  ++used_;
  const double window_end = static_cast<double>(index + 1) * window_;
  RateState state;
  state.used = used_;
  state.remaining = std::max(0, budget_ - used_);
  // With a window of 600 and now = 1250.5, the window ends at 1800 and reset is 550.
  state.reset = std::clamp(static_cast<int>(std::ceil(window_end - now)), 1, window_);
  state.over = used_ > budget_;
  return state;
}

void RateLimiter::clear() {
  window_index_ = -1;
  used_ = 0;
}

}  // namespace tidora::sandbox
