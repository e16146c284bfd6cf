// SigninSessions: the pending sign-ins, each keyed by a random single-use `state` with a ten-minute
// life. A state that is unknown (forged), already used, or expired is refused. Thread-safe; time
// comes from the Clock.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/status.h"

namespace tidora::service::signin {

enum class ReturnTo {
  kWindow,   // the desktop sign-in window: redirect to the completion address
  kBrowser,  // the person's browser, started from the desktop UI: show a "return to Tidora" page
  kWebUi,    // the person's browser, started from the web UI: return to the web UI
};

struct PendingSignin {
  std::string provider;
  ReturnTo return_to = ReturnTo::kWindow;
  Clock::TimePoint created{};
};

class SigninSessions {
 public:
  static constexpr std::chrono::minutes kLifetime{10};

  explicit SigninSessions(Clock& clock) : clock_(clock) {}

  // Makes a new session; answers its state (32 URL-safe random characters).
  std::string create(const std::string& provider, ReturnTo return_to);
  // Takes the session of `state` for `provider` away. Fails when it is unknown, used or expired.
  Result<PendingSignin> consume(const std::string& state, const std::string& provider);
  // How many sessions of `provider` returning to a browser are still pending.
  int pending_browser(const std::string& provider);

 private:
  void drop_expired_locked();
  Clock& clock_;
  std::mutex mu_;
  std::map<std::string, PendingSignin> pending_;
};

// Random URL-safe text from the system's random source.
std::string random_token(size_t length);

}  // namespace tidora::service::signin
