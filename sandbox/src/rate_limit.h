// Reddit's site-wide rate limit as its server keeps it: fixed windows aligned to the epoch
// (window index = floor(now / window)), a budget of requests per window, every request counted.
// Pure state; the caller holds the World's lock.
#pragma once

#include <cstdint>

namespace tidora::sandbox {

struct RateState {
  int used = 0;          // requests counted in this window, this one included
  double remaining = 0;  // max(0, budget - used)
  int reset = 0;         // whole seconds until the window ends (1 … window)
  bool over = false;     // this request is beyond the budget: answer 429
};

class RateLimiter {
 public:
  RateLimiter(int budget, int window_seconds);
  // Counts one request at `now` and says where the window stands.
  RateState count(double now);
  void clear();

 private:
  int budget_;
  int window_;
  std::int64_t window_index_ = -1;
  int used_ = 0;
};

}  // namespace tidora::sandbox
