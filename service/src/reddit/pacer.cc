#include "reddit/pacer.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace tidora::service::reddit {
namespace {

// Reddit's reset header is whole seconds; a margin keeps the first request of the next window from
// arriving a moment early.
constexpr auto kResetMargin = std::chrono::milliseconds(250);

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return v;
}

}  // namespace

Pacer::Slot Pacer::acquire() {
  std::unique_lock turn(turn_);
  for (;;) {
    auto wait = current_wait();
    if (wait.count() <= 0) break;
    clock_.sleep_for(wait);
  }
  return Slot(this, std::move(turn));
}

std::chrono::milliseconds Pacer::current_wait() {
  std::lock_guard lock(state_mu_);
  auto now = clock_.now();
  if (next_allowed_ <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(next_allowed_ - now);
}

RateLimitState Pacer::state() {
  std::lock_guard lock(state_mu_);
  return state_;
}

void Pacer::note_locked(const net::InboundResponse& response) {
  auto now = clock_.now();
  auto remaining = number(response.header("x-ratelimit-remaining"));
  auto used = number(response.header("x-ratelimit-used"));
  auto reset = number(response.header("x-ratelimit-reset"));
  if (!remaining || !reset) {
    // No headers (an error page, a CDN answer): count the request ourselves.
    if (state_.known) {
      state_.remaining = std::max(0.0, state_.remaining - 1);
      state_.used += 1;
      if (state_.remaining < 1 && state_.reset_at > now) next_allowed_ = std::max(next_allowed_, state_.reset_at + kResetMargin);
    }
    return;
  }
  state_.known = true;
  state_.remaining = *remaining;
  state_.used = used.value_or(0);
  auto reset_in = std::chrono::milliseconds(static_cast<long long>(*reset * 1000));
  state_.reset_at = now + reset_in;
  Clock::TimePoint next;
  if (*remaining < 1) {
    next = state_.reset_at + kResetMargin;
  } else {
    // Spread what is left evenly over the time left in the window.
    next = now + std::chrono::milliseconds(static_cast<long long>(static_cast<double>(reset_in.count()) / *remaining));
  }
  // A hold (Retry-After, RATELIMIT) set earlier is never shortened by a later answer.
  next_allowed_ = std::max(next, next_allowed_);
}

void Pacer::Slot::note(const net::InboundResponse& response) {
  std::lock_guard lock(pacer_->state_mu_);
  pacer_->note_locked(response);
}

void Pacer::Slot::note_no_answer() {
  net::InboundResponse none;
  note(none);
}

void Pacer::Slot::hold_for(std::chrono::milliseconds wait) {
  std::lock_guard lock(pacer_->state_mu_);
  pacer_->next_allowed_ = std::max(pacer_->next_allowed_, pacer_->clock_.now() + wait);
}

void Pacer::hold(std::chrono::milliseconds wait) {
  std::lock_guard lock(state_mu_);
  next_allowed_ = std::max(next_allowed_, clock_.now() + wait);
}

std::optional<std::chrono::milliseconds> parse_ratelimit_wait(const std::string& text) {
  static const std::regex kWait(R"((\d+(?:\.\d+)?)\s*(millisecond|second|minute|hour)s?)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(text, m, kWait)) return std::nullopt;
  double n = std::strtod(m[1].str().c_str(), nullptr);
  std::string unit = m[2].str();
  std::transform(unit.begin(), unit.end(), unit.begin(), ::tolower);
  double ms = unit == "millisecond" ? n : unit == "second" ? n * 1000 : unit == "minute" ? n * 60000 : n * 3600000;
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace tidora::service::reddit
