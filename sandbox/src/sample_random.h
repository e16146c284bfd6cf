// Random: the small deterministic generator (splitmix64) behind every sample data builder, so the
// same seed always gives the same history. Plain value; one per thread.
#pragma once

#include <cstdint>

namespace tidora::sandbox {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, n); 0 when n is 0.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  bool chance(double p) { return unit() < p; }

 private:
  std::uint64_t state_;
};

}  // namespace tidora::sandbox
