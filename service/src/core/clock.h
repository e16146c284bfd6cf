// Clock: wall time and waiting, behind an interface so that pacing, back-off and token expiry are
// tested without sleeping. Implementations are safe to call from any thread.
#pragma once

#include <chrono>
#include <memory>

namespace tidora::service {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  // Blocks the calling thread for `duration` (a fake clock only advances its time).
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The real clock.
std::unique_ptr<Clock> make_system_clock();

// ISO-8601 UTC with milliseconds and Z, e.g. 2026-12-18T10:39:00.000Z.
std::string iso_utc(Clock::TimePoint time);
std::string iso_utc_from_epoch_seconds(double seconds);

}  // namespace tidora::service
