/*
 * Supplies the real clock and turns times into ISO text, with both formatters ending in the same
 * code that works from seconds.
 */
#include "core/clock.h"

#include <ctime>
#include <string>
#include <thread>

namespace tidora::service {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() { return std::make_unique<SystemClock>(); }

std::string iso_utc_from_epoch_seconds(double seconds) {
  auto millis = static_cast<long long>(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5));
  std::time_t whole = static_cast<std::time_t>(millis / 1000);
  int rest = static_cast<int>(millis % 1000);
  // Division rounds toward zero, so times before 1970 leave a negative rest that has to borrow a
  // second. For example -0.25 gives whole 0 and rest -250, which become -1 and 750:
  // 1969-12-31T23:59:59.750Z.
  if (rest < 0) {
    rest += 1000;
    whole -= 1;
  }
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, rest);
  return buf;
}

std::string iso_utc(Clock::TimePoint time) {
  // Digits below a millisecond are cut here; the rounding in the call below only absorbs the error
  // of dividing by 1000.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return iso_utc_from_epoch_seconds(static_cast<double>(ms) / 1000.0);
}

}  // namespace tidora::service
