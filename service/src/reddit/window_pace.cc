#include "reddit/window_pace.h"

#include <algorithm>
#include <cmath>

namespace tidora::service::reddit {
namespace {

using std::chrono::milliseconds;

// A slow answer (a stalled connection) should not pull the window's end forward by much.
constexpr auto kLongestAnswerTime = milliseconds(5000);

milliseconds seconds_to_ms(double seconds) { return milliseconds(static_cast<long long>(seconds * 1000.0)); }

void note_answer_time(WindowState& state, Clock::TimePoint sent, Clock::TimePoint answered) {
  auto took =
      std::clamp(std::chrono::duration_cast<milliseconds>(answered - sent), milliseconds(0), kLongestAnswerTime);
  state.answer_time = state.answer_time_known ? (3 * state.answer_time + took) / 4 : took;
  state.answer_time_known = true;
}

RequestKind effective_kind(const Waiter& w) {
  return w.kind == RequestKind::kRun && w.passed_over >= kMostPassedOver ? RequestKind::kLoad : w.kind;
}

// Lower ranks go first among waiters that may start at the same moment.
int tie_rank(const Waiter& w) {
  if (w.kind == RequestKind::kRun && w.passed_over >= kMostPassedOver) return 0;
  return w.kind == RequestKind::kLoad ? 1 : 2;
}

// Whether the run's requests still to come in this window fit into what it allows, with the share
// only loads may use kept free. Requests that, at the pace Reddit answers, would only start after
// the window's end count in the next window, not this one.
bool run_fits(const WindowState& state, Clock::TimePoint now, Clock::TimePoint horizon) {
  if (state.run_requests_left <= 0) return false;
  double in_window = state.run_requests_left;
  if (state.answer_time_known && state.answer_time.count() > 0) {
    double ms_left = std::chrono::duration<double, std::milli>(horizon - now).count();
    in_window =
        std::min(in_window, std::max(1.0, std::floor(ms_left / static_cast<double>(state.answer_time.count())) + 1));
  }
  double loads_share = (kRunReserve - kLoadReserve) * state.anchor_remaining;
  return state.remaining - in_window >= loads_share;
}

}  // namespace

Clock::TimePoint earliest_start(const WindowState& state, RequestKind kind, Clock::TimePoint now) {
  Clock::TimePoint at = std::max(now, state.hold_until);
  if (!state.known || now >= state.end + kWindowEdge) return at;  // nothing known, or a new window
  if (state.remaining < 1) return std::max(at, state.end + kWindowEdge);
  Clock::TimePoint horizon = state.end - kWindowEdge - state.answer_time;
  double span = std::chrono::duration<double, std::milli>(horizon - state.anchor).count();
  double line = (kind == RequestKind::kLoad ? kLoadReserve : kRunReserve) * state.anchor_remaining;
  if (span <= 0 || line <= 0) return at;
  if (kind == RequestKind::kRun && run_fits(state, now, horizon)) return at;
  // Allowed once the requests left after this one reach the line, which falls from `line` at the
  // anchor to zero at the horizon.
  double share = (state.remaining - 1) / line;
  if (share >= 1) return at;
  auto allowed = horizon - milliseconds(static_cast<long long>(share * span));
  return std::max(at, allowed);
}

void note_headers(WindowState& state, double remaining, double used, double reset_seconds, Clock::TimePoint sent,
                  Clock::TimePoint answered) {
  note_answer_time(state, sent, answered);
  auto end = answered + seconds_to_ms(reset_seconds);
  // A new window: the count started again, or the end moved on by more than the rounding allows.
  bool fresh = !state.known || used < state.used || end > state.end + kWindowEdge + kWindowEdge / 2;
  if (fresh) {
    state.end = end;
    state.anchor = answered;
    state.anchor_remaining = remaining;
  } else {
    // The reset is rounded to whole seconds; the earliest end heard is the closest.
    state.end = std::min(state.end, end);
  }
  state.known = true;
  state.remaining = remaining;
  state.used = used;
  state.longest_reset_seconds = std::max(state.longest_reset_seconds, reset_seconds);
}

void note_uncounted(WindowState& state, Clock::TimePoint sent, Clock::TimePoint answered) {
  note_answer_time(state, sent, answered);
  if (!state.known) return;
  state.remaining = std::max(0.0, state.remaining - 1);
  state.used += 1;
}

std::optional<size_t> next_waiter(const std::vector<Waiter>& waiters, const WindowState& state, Clock::TimePoint now) {
  std::optional<size_t> best;
  Clock::TimePoint best_at{};
  for (size_t i = 0; i < waiters.size(); ++i) {
    auto at = earliest_start(state, effective_kind(waiters[i]), now);
    if (!best) {
      best = i;
      best_at = at;
      continue;
    }
    const Waiter& b = waiters[*best];
    const Waiter& w = waiters[i];
    bool earlier = at < best_at || (at == best_at &&
                                    (tie_rank(w) < tie_rank(b) || (tie_rank(w) == tie_rank(b) && w.ticket < b.ticket)));
    if (earlier) {
      best = i;
      best_at = at;
    }
  }
  return best;
}

RequestKind pace_kind(const Waiter& waiter) { return effective_kind(waiter); }

}  // namespace tidora::service::reddit
