// Pacer: the one queue of an account's Reddit requests. One request is in flight at a time: a Slot
// is the right to send one request, held from its start until its answer has been noted. When a
// request may start is WindowPace's rule (starts spaced by the window's remaining budget, a burst
// while the budget far exceeds the work, the whole window used whatever the answer time); which
// waiting request goes first is its too (a history load ahead of a run, but never for long).
// Thread-safe; waiting uses the Clock, so tests advance time instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/window_pace.h"

namespace tidora::service::reddit {

struct RateLimitState {
  bool known = false;
  double remaining = 0;
  double used = 0;
  Clock::TimePoint reset_at{};
  double window_seconds = 0;  // the window's length as heard so far; 0 before any reset
};

class Pacer {
 public:
  explicit Pacer(Clock& clock) : clock_(clock) {}

  class Slot {
   public:
    Slot(Slot&& other) noexcept : pacer_(other.pacer_), sent_(other.sent_) { other.pacer_ = nullptr; }
    Slot& operator=(Slot&&) = delete;
    ~Slot();
    // Notes the answer's rate-limit headers (or, without them, counts one request).
    void note(const net::InboundResponse& response);
    // Notes a request that got no answer (it may still have counted at Reddit).
    void note_no_answer();
    // Holds every request for `wait` from now (a 429's Retry-After, a RATELIMIT answer).
    void hold_for(std::chrono::milliseconds wait);

   private:
    friend class Pacer;
    Slot(Pacer* pacer, Clock::TimePoint sent) : pacer_(pacer), sent_(sent) {}
    Pacer* pacer_;
    Clock::TimePoint sent_;
  };

  // Waits for this request's turn and pace; the Slot releases the turn when destroyed.
  Slot acquire(RequestKind kind = RequestKind::kRun);
  RateLimitState state();
  // Holds every later request for `wait` from now, without taking a turn.
  void hold(std::chrono::milliseconds wait);
  // The requests the current run still has to make, its next one included (from the run ledger).
  // While they fit into what the window still allows, the run goes at the pace Reddit answers;
  // each run request served counts one off.
  void expect_run_requests(std::int64_t requests);
  // How long a request of `kind` would wait from now, were it alone (for tests and the status).
  std::chrono::milliseconds current_wait(RequestKind kind = RequestKind::kRun);

 private:
  void release();
  Clock& clock_;
  std::mutex mu_;
  std::condition_variable changed_;
  WindowState window_;
  std::vector<Waiter> waiters_;
  std::uint64_t next_ticket_ = 0;
  bool in_flight_ = false;
};

// Parses a RATELIMIT text ("try again in 5 minutes", "take a break for 30 seconds", "500
// milliseconds"); nothing when it names no wait.
std::optional<std::chrono::milliseconds> parse_ratelimit_wait(const std::string& text);

}  // namespace tidora::service::reddit
