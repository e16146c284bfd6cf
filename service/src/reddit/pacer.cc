/*
 * Lets one request at a time out to Reddit: acquire() queues a ticket and blocks until no request
 * is in flight, next_waiter picks this one and its earliest start has come, then returns a Slot.
 * The answer's numbers go through the Slot into the shared window state, from which the next start
 * is worked out. They must be noted before the Slot is destroyed, since its destructor frees the
 * turn. mu_ guards the window, the queue and the in-flight flag.
 */
#include "reddit/pacer.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "core/ascii_case.h"

namespace tidora::service::reddit {
namespace {

using std::chrono::milliseconds;

// A waiter sleeps at most this long before looking again, so a hold or a new waiter set meanwhile
// is seen soon.
constexpr auto kLongestNap = milliseconds(500);
// A waiter that is not next looks again at least this often (a safety net: every change wakes it).
constexpr auto kRecheck = milliseconds(200);

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return v;
}

// Rounds up: 0.4 ms left gives 1 ms, where rounding down would give 0 and start the request early.
milliseconds until(Clock::TimePoint at, Clock::TimePoint now) {
  return at <= now ? milliseconds(0) : std::chrono::ceil<milliseconds>(at - now);
}

}  // namespace

Pacer::Slot Pacer::acquire(RequestKind kind) {
  std::unique_lock lock(mu_);
  const std::uint64_t ticket = next_ticket_++;
  waiters_.push_back({kind, ticket, 0});
  // The position is looked up by ticket each time, because other waiters leaving the queue shift
  // it while the lock is released.
  auto mine = [&] {
    return static_cast<size_t>(
        std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.ticket == ticket; }) -
        waiters_.begin());
  };
  for (;;) {
    if (in_flight_) {
      changed_.wait_for(lock, kRecheck);
      continue;
    }
    auto now = clock_.now();
    size_t me = mine();
    if (next_waiter(waiters_, window_, now) != me) {
      changed_.wait_for(lock, kRecheck);
      continue;
    }
    // pace_kind may differ from the waiter's own kind: a run passed over twice goes at a load's
    // pace.
    auto wait = until(earliest_start(window_, pace_kind(waiters_[me]), now), now);
    if (wait.count() > 0) {
      // Sleeping without the lock lets holds, notes and new waiters in; afterwards every condition
      // is checked again, as another waiter may now be next.
      lock.unlock();
      clock_.sleep_for(std::min(wait, kLongestNap));
      lock.lock();
      continue;
    }
    bool load = waiters_[me].kind == RequestKind::kLoad;
    waiters_.erase(waiters_.begin() + static_cast<std::ptrdiff_t>(me));
    if (load) {
      for (auto& w : waiters_) w.passed_over += w.kind == RequestKind::kRun ? 1 : 0;
    } else {
      window_.run_requests_left = std::max(0.0, window_.run_requests_left - 1);
    }
    in_flight_ = true;
    return Slot(this, now);
  }
}

void Pacer::expect_run_requests(std::int64_t requests) {
  {
    std::lock_guard lock(mu_);
    window_.run_requests_left = static_cast<double>(std::max<std::int64_t>(0, requests));
  }
  changed_.notify_all();
}

void Pacer::release() {
  {
    std::lock_guard lock(mu_);
    in_flight_ = false;
  }
  // Wakes all waiters, since a single one woken might not be the one whose turn it is.
  changed_.notify_all();
}

std::chrono::milliseconds Pacer::current_wait(RequestKind kind) {
  std::lock_guard lock(mu_);
  auto now = clock_.now();
  return until(earliest_start(window_, kind, now), now);
}

RateLimitState Pacer::state() {
  std::lock_guard lock(mu_);
  return {window_.known, window_.remaining, window_.used, window_.end, window_.longest_reset_seconds};
}

void Pacer::hold(std::chrono::milliseconds wait) {
  {
    std::lock_guard lock(mu_);
    // The later end wins: with 30 s still to run, a hold of 5 s changes nothing.
    window_.hold_until = std::max(window_.hold_until, clock_.now() + wait);
  }
  changed_.notify_all();
}

Pacer::Slot::~Slot() {
  if (pacer_) pacer_->release();
}

void Pacer::Slot::note(const net::InboundResponse& response) {
  auto remaining = number(response.header("x-ratelimit-remaining"));
  auto used = number(response.header("x-ratelimit-used"));
  auto reset = number(response.header("x-ratelimit-reset"));
  std::lock_guard lock(pacer_->mu_);
  auto now = pacer_->clock_.now();
  // Remaining and reset are both needed; a missing used count alone is taken as the last one plus
  // one.
  if (remaining && reset) {
    note_headers(pacer_->window_, *remaining, used.value_or(pacer_->window_.used + 1), *reset, sent_, now);
  } else {
    // No headers (an error page, a CDN answer): count the request ourselves.
    note_uncounted(pacer_->window_, sent_, now);
  }
}

void Pacer::Slot::note_no_answer() {
  std::lock_guard lock(pacer_->mu_);
  note_uncounted(pacer_->window_, sent_, pacer_->clock_.now());
}

void Pacer::Slot::hold_for(std::chrono::milliseconds wait) {
  std::lock_guard lock(pacer_->mu_);
  // Needs no wake-up here: the Slot still has the turn, and its release notifies the waiters.
  pacer_->window_.hold_until = std::max(pacer_->window_.hold_until, pacer_->clock_.now() + wait);
}

std::optional<std::chrono::milliseconds> parse_ratelimit_wait(const std::string& text) {
  static const std::regex kWait(R"((\d+(?:\.\d+)?)\s*(millisecond|second|minute|hour)s?)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(text, m, kWait)) return std::nullopt;
  double n = std::strtod(m[1].str().c_str(), nullptr);
  const std::string unit = lower_ascii(m[2].str());
  // "5 minutes" gives 5 * 60000 = 300000 ms; the plural s lies outside the captured unit.
  double ms = unit == "millisecond" ? n : unit == "second" ? n * 1000 : unit == "minute" ? n * 60000 : n * 3600000;
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace tidora::service::reddit
