// Pacer: spaces one account's Reddit requests by Reddit's rate-limit headers, so a long run never
// draws a 429. One request is in flight at a time: a Slot is the right to send one request and is
// held from before sending until its answer has been noted. Requests left in the window are spread
// evenly over the time left; with none left the next request waits for the window to reset.
// Thread-safe; waiting uses the Clock, so tests advance time instead of sleeping.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "net/http_client.h"

namespace tidora::service::reddit {

struct RateLimitState {
  bool known = false;
  double remaining = 0;
  double used = 0;
  Clock::TimePoint reset_at{};
};

class Pacer {
 public:
  explicit Pacer(Clock& clock) : clock_(clock) {}

  class Slot {
   public:
    Slot(Slot&&) = default;
    ~Slot() = default;
    // Notes the answer's rate-limit headers (or, without them, counts one request).
    void note(const net::InboundResponse& response);
    // Notes a request that got no answer (it may still have counted at Reddit).
    void note_no_answer();
    // Holds every request for `wait` from now (a 429's Retry-After, a RATELIMIT answer).
    void hold_for(std::chrono::milliseconds wait);

   private:
    friend class Pacer;
    Slot(Pacer* pacer, std::unique_lock<std::mutex> lock) : pacer_(pacer), lock_(std::move(lock)) {}
    Pacer* pacer_;
    std::unique_lock<std::mutex> lock_;
  };

  // Waits for this request's turn and for the pace; the Slot releases the turn when destroyed.
  Slot acquire();
  RateLimitState state();
  // Holds every later request for `wait` from now, without taking a turn.
  void hold(std::chrono::milliseconds wait);
  // How long the next request would wait from now (for tests and the status).
  std::chrono::milliseconds current_wait();

 private:
  void note_locked(const net::InboundResponse& response);
  Clock& clock_;
  std::mutex turn_;   // held by the Slot: one request in flight
  std::mutex state_mu_;
  RateLimitState state_;
  Clock::TimePoint next_allowed_{};
};

// Parses a RATELIMIT text ("try again in 5 minutes", "take a break for 30 seconds", "500
// milliseconds"); nothing when it names no wait.
std::optional<std::chrono::milliseconds> parse_ratelimit_wait(const std::string& text);

}  // namespace tidora::service::reddit
