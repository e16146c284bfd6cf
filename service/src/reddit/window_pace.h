// WindowPace: when the next Reddit request may start, worked out from what Reddit's rate-limit
// headers said about the current window. Pure, so the rules are tested without threads or time.
//
// Reddit counts requests in fixed windows (600 s, 1000 requests) and says, on every answer, how
// many are left and in how many whole seconds the window ends. The pace spaces request *starts*:
// a start is allowed as soon as the requests left after it stay at or above a reserve line that
// falls evenly to zero shortly before the window ends. So whatever time Reddit takes to answer,
// the whole budget of a window is used, and a long run never finds the window empty with time
// left. The reserve starts below the budget: that gap is a burst a short piece of work (a history
// load of 70 pages) uses at once, and any budget left unused earlier in the window goes at once too.
// A history load the person waits for has a lower reserve than a run, so a run cannot hold it up.
//
// A run that says how many requests it still has to make is not spread when they fit: while the
// requests left in the window, less the ones this run will still make in it, keep the loads' own
// share free, the run goes at the pace Reddit answers. Spreading starts only once the work left
// exceeds what the window still allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace tidora::service::reddit {

// Who is waiting: a history load (or sign-in) that a person watches, or a step of a run.
enum class RequestKind { kRun, kLoad };

struct WindowState {
  bool known = false;      // a rate-limited answer has been seen
  double remaining = 0;    // requests left in the window after the last answer
  double used = 0;         // requests counted in the window, as Reddit said
  Clock::TimePoint end{};  // when the window ends, to within about a second
  // The first answer of this window: when it came and what was left; the reserve line starts here.
  Clock::TimePoint anchor{};
  double anchor_remaining = 0;
  Clock::TimePoint hold_until{};             // a 429's Retry-After or a RATELIMIT wait
  std::chrono::milliseconds answer_time{0};  // how long Reddit has lately taken to answer
  // The longest reset heard: about a window's length (to a second or two) once a request soon after
  // a window's start was heard (Reddit's 600 s, a test sandbox's few seconds), so the page can tell
  // how long the later windows of a run take.
  double longest_reset_seconds = 0;
  bool answer_time_known = false;
  // Requests the current run still has to make, the next one included; 0 when it has not said.
  double run_requests_left = 0;
};

// Reddit's reset is in whole seconds, so a window's end is known to about a second either way:
// the line reaches zero this long before the estimated end, and an exhausted window is taken as
// over only this long after it.
inline constexpr auto kWindowEdge = std::chrono::milliseconds(1000);

// The share of what was left at the window's first answer that the line starts from, for a run;
// the rest is a burst. A history load's line is lower, so it always has room a run cannot use.
inline constexpr double kRunReserve = 0.9;
inline constexpr double kLoadReserve = 0.8;

// The earliest moment a request of `kind` may start, at or after `now`. A run request goes at once
// when its run's requests left fit the window with the loads' share to spare (see above).
Clock::TimePoint earliest_start(const WindowState& state, RequestKind kind, Clock::TimePoint now);

// Folds one answer's headers into the state. `sent` is when the request started, `answered` when
// its answer came; `reset_seconds` is Reddit's whole seconds to the window's end.
void note_headers(WindowState& state, double remaining, double used, double reset_seconds, Clock::TimePoint sent,
                  Clock::TimePoint answered);

// Folds a request that came back without rate-limit headers (an error page, no answer at all):
// it may still have counted, so one request is taken off what is left.
void note_uncounted(WindowState& state, Clock::TimePoint sent, Clock::TimePoint answered);

// One request waiting for its turn.
struct Waiter {
  RequestKind kind = RequestKind::kRun;
  std::uint64_t ticket = 0;  // arrival order
  int passed_over = 0;       // load requests served ahead of this run request
};

// A run request passed over this many times by load requests may go at the load's pace, so a long
// history load slows a run but never stops it.
inline constexpr int kMostPassedOver = 2;

// Which waiter goes next: the one that may start soonest; on a tie a load before a run, then the
// earlier arrival. Nothing for an empty list.
std::optional<size_t> next_waiter(const std::vector<Waiter>& waiters, const WindowState& state, Clock::TimePoint now);

// The pace a waiter goes at: its own, or the load's once it has been passed over enough.
RequestKind pace_kind(const Waiter& waiter);

}  // namespace tidora::service::reddit
