/*
 * Hands out a random state for each sign-in and accepts it back once. create() files the pending
 * sign-in under its state, and consume() removes it and answers it. create() and pending_browser()
 * sweep old entries first, and one mutex guards the map throughout.
 */
#include "signin/signin_sessions.h"

#include <sys/random.h>

#include <vector>

namespace tidora::service::signin {

std::string random_token(size_t length) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<unsigned char> bytes(length);
  size_t got = 0;
  while (got < length) {
    ssize_t n = getrandom(bytes.data() + got, length - got, 0);
    // getrandom may return fewer bytes than asked or be interrupted, so the loop asks again for
    // the rest.
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string out;
  // 256 is a multiple of the alphabet's 64 characters, so the mask picks each equally often: byte
  // 200 gives index 8, 'I'.
  for (unsigned char b : bytes) out += kAlphabet[b & 63];
  return out;
}

std::string SigninSessions::create(const std::string& provider, ReturnTo return_to) {
  std::lock_guard lock(mu_);
  drop_expired_locked();
  std::string state = random_token(32);
  pending_[state] = PendingSignin{provider, return_to, clock_.now()};
  return state;
}

Result<PendingSignin> SigninSessions::consume(const std::string& state, const std::string& provider) {
  std::lock_guard lock(mu_);
  auto it = pending_.find(state);
  if (state.empty() || it == pending_.end() || it->second.provider != provider) {
    return bad_input("This sign-in was not started by Tidora, or it was already used. Open the sign-in again.");
  }
  PendingSignin s = it->second;
  // Erased before the age check, so even a late attempt spends the state.
  pending_.erase(it);
  if (clock_.now() - s.created > kLifetime) {
    return bad_input("This sign-in is more than ten minutes old. Open the sign-in again.");
  }
  return s;
}

int SigninSessions::pending_browser(const std::string& provider) {
  std::lock_guard lock(mu_);
  drop_expired_locked();
  int n = 0;
  for (const auto& [state, s] : pending_) {
    if (s.provider == provider && s.return_to != ReturnTo::kWindow) ++n;
  }
  return n;
}

// The caller must hold mu_.
void SigninSessions::drop_expired_locked() {
  auto now = clock_.now();
  // Keep expired sessions a while longer so that their use is reported as expired, not forged.
  for (auto it = pending_.begin(); it != pending_.end();) {
    // At 12 minutes an entry is still here for consume() to call expired; past 20 it goes.
    if (now - it->second.created > 2 * kLifetime) {
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tidora::service::signin
