/*
 * Loads one stored Reddit sign-in, hands out access tokens renewed on demand, and writes or clears
 * the sign-in as it changes. A background thread reads the store once and signals a condition
 * variable; methods that need the session wait on it, while status queries such as the storage
 * kind answer at once. The mutex mu_ guards the session, note and flags. A second mutex,
 * refresh_mu_, lines up refreshes and is taken before mu_, never while holding it, so network
 * calls to Reddit run with the session unlocked. That is why a refresh checks the session again
 * afterwards.
 */
#include "reddit/token_keeper.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "net/http_client.h"

namespace tidora::service::reddit {
namespace {

// A token is renewed when it would expire before the request about to use it could finish: the
// longest a request may take, but never more than half the token's life, so that a token Reddit
// issues for less time than that is used for a while instead of renewed before every request.
std::chrono::milliseconds renew_margin(std::chrono::seconds lifetime) {
  // A token living 10 s gets a margin of at most 5 s, so it serves for at least its first half.
  const std::chrono::milliseconds longest_request(net::OutboundRequest{}.timeout_ms);
  return std::min<std::chrono::milliseconds>(longest_request, lifetime / 2);
}

}  // namespace

TokenKeeper::TokenKeeper(secrets::SecretStore& store, secrets::SecretStore& fallback, RedditOAuth& oauth, Clock& clock,
                         std::string secret_key)
    : store_(store), fallback_(fallback), secret_key_(std::move(secret_key)), oauth_(oauth), clock_(clock) {
  // A store that does not persist is bypassed from the start, before any thread can look at the
  // flag.
  use_fallback_ = !store_.persistent();
}

TokenKeeper::~TokenKeeper() {
  // The loader uses this object's members, so destruction waits for the store read to end, however
  // long that takes.
  if (loader_.joinable()) loader_.join();
}

void TokenKeeper::start_loading() {
  loader_ = std::thread([this] { load(); });
}

void TokenKeeper::load() {
  // Read before taking mu_, so that loaded(), storage() and note() still answer while the store is
  // slow.
  auto stored = store_.load(secret_key_);
  // Asked only when nothing is stored: a stored sign-in means a keyring exists.
  const bool to_be_made = stored.is_ok() && !stored->has_value() && store_.keyring_to_be_made();
  std::lock_guard lock(mu_);
  if (!stored.is_ok()) {
    use_fallback_ = true;
    note_ =
        "No system secret store is available, so Reddit tokens are kept in memory only and you will sign in again after Tidora restarts.";
    std::fprintf(stderr, "tidora-api: %s (%s)\n", note_.c_str(), stored.status().message().c_str());
  } else if (stored->has_value()) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the check below.
    auto json = nlohmann::json::parse(**stored, nullptr, false);
    // A stored session of another shape is no session (a sign-in makes a new one), never a stop.
    auto text = [&json](const char* name) {
      auto it = json.find(name);
      return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Both fields must be present: without the refresh token nothing could be renewed. The access
    // token is not stored, so the first request after a restart refreshes.
    if (json.is_object() && !text("username").empty() && !text("refreshToken").empty()) {
      Session s;
      s.username = json["username"].get<std::string>();
      s.refresh_token = json["refreshToken"].get<std::string>();
      session_ = std::move(s);
    }
  }
  keyring_to_be_made_ = to_be_made;
  loaded_ = true;
  // Reached on a failed read too; otherwise callers in wait_loaded would block forever.
  loaded_cv_.notify_all();
}

bool TokenKeeper::keyring_to_be_made() {
  std::lock_guard lock(mu_);
  // Once the fallback has taken over, a sign-in no longer touches the system store.
  return keyring_to_be_made_ && !use_fallback_;
}

void TokenKeeper::wait_loaded(std::unique_lock<std::mutex>& lock) {
  // Without a loader thread nobody would ever signal, so the wait below would not end.
  if (!loader_.joinable() && !loaded_) {
    loaded_ = true;  // never asked to load: nothing stored
  }
  loaded_cv_.wait(lock, [this] { return loaded_; });
}

secrets::SecretStore& TokenKeeper::active_store() { return use_fallback_ ? fallback_ : store_; }

Status TokenKeeper::persist(const Session& s) {
  nlohmann::json secret = {{"username", s.username}, {"refreshToken", s.refresh_token}};
  auto st = active_store().save(secret_key_, secret.dump());
  if (st.is_ok()) keyring_to_be_made_ = false;
  // The first refusal moves this sign-in and later saves to the fallback. A failure when the
  // fallback was already in use goes back to the caller.
  if (!st.is_ok() && !use_fallback_) {
    use_fallback_ = true;
    note_ =
        "The system secret store refused the Reddit sign-in, so it is kept in memory only and you will sign in again after Tidora restarts.";
    std::fprintf(stderr, "tidora-api: %s (%s)\n", note_.c_str(), st.message().c_str());
    return fallback_.save(secret_key_, secret.dump());
  }
  return st;
}

std::optional<std::string> TokenKeeper::username() {
  std::unique_lock lock(mu_);
  wait_loaded(lock);
  if (!session_) return std::nullopt;
  return session_->username;
}

std::string TokenKeeper::known_username() {
  std::unique_lock lock(mu_);
  wait_loaded(lock);
  return session_ ? session_->username : last_username_;
}

bool TokenKeeper::loaded() {
  std::lock_guard lock(mu_);
  // With no loader started there is nothing to wait for, which counts as loaded.
  return loaded_ || !loader_.joinable();
}

std::string TokenKeeper::storage() {
  std::lock_guard lock(mu_);
  return use_fallback_ ? "memory" : "system";
}

std::string TokenKeeper::note() {
  std::lock_guard lock(mu_);
  return note_;
}

bool TokenKeeper::fresh(const Session& s) {
  // Strict comparison: with a 16 s margin, a token with exactly 16 s left is already due for
  // renewal.
  return !s.access_token.empty() && clock_.now() + renew_margin(s.lifetime) < s.expires_at;
}

Result<std::string> TokenKeeper::access_token(bool force) {
  std::string refresh_token, seen, account;
  {
    std::unique_lock lock(mu_);
    wait_loaded(lock);
    if (!session_) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit first.");
    if (!force && fresh(*session_)) {
      return session_->access_token;
    }
    // Remembered so that, after queueing for the refresh, this caller can tell whether someone
    // else replaced the token.
    seen = session_->access_token;
  }
  std::lock_guard flight(refresh_mu_);
  {
    std::unique_lock lock(mu_);
    if (!session_) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit first.");
    // Another caller refreshed while this one waited for its turn: use that token.
    if (session_->access_token != seen && fresh(*session_)) {
      return session_->access_token;
    }
    refresh_token = session_->refresh_token;
    account = session_->username;
  }
  // mu_ is free during the network call, so a sign-out or new sign-in can happen meanwhile.
  auto grant = oauth_.refresh(refresh_token, account);
  std::lock_guard lock(mu_);
  // The grant belongs to the refresh token that was sent; storing it now would revive or overwrite
  // a sign-in that has since changed.
  if (!session_ || session_->refresh_token != refresh_token) {
    return Status::error(ErrorKind::kUnauthorized, "The Reddit sign-in changed; try again.");
  }
  if (!grant.is_ok()) {
    // Only a refusal ends the sign-in. Other failures keep the session and its stored entry for a
    // later try.
    if (grant.status().kind() == ErrorKind::kUnauthorized) {
      active_store().remove(secret_key_);
      last_username_ = session_->username;
      session_.reset();
      note_ = "Reddit ended Tidora's sign-in. Sign in to Reddit again.";
    }
    return grant.status();
  }
  // Works on a copy, so a failed save below leaves the current session as it was.
  Session next = *session_;
  next.access_token = grant->access_token;
  next.lifetime = std::chrono::seconds(grant->expires_in);
  next.expires_at = clock_.now() + next.lifetime;
  // An answer that names no scope leaves the known one in place.
  if (!grant->scope.empty()) next.scope = grant->scope;
  if (!grant->refresh_token.empty() && grant->refresh_token != next.refresh_token) {
    // Reddit rotated the refresh token: keep the old one until the new one is stored.
    next.refresh_token = grant->refresh_token;
    if (auto s = persist(next); !s.is_ok()) return s;
  }
  session_ = next;
  return next.access_token;
}

std::string TokenKeeper::scopes() {
  std::lock_guard lock(mu_);
  return session_ ? session_->scope : std::string();
}

Status TokenKeeper::adopt(const std::string& username, const TokenGrant& grant) {
  std::unique_lock lock(mu_);
  wait_loaded(lock);
  Session s;
  s.username = username;
  s.refresh_token = grant.refresh_token;
  s.access_token = grant.access_token;
  s.lifetime = std::chrono::seconds(grant.expires_in);
  s.expires_at = clock_.now() + s.lifetime;
  s.scope = grant.scope;
  if (!s.refresh_token.empty()) {
    if (auto st = persist(s); !st.is_ok()) return st;
  }
  session_ = std::move(s);
  // Matches the start of the note set in access_token(), so the two texts must change together.
  // Notes about memory-only storage stay, since they still hold.
  if (note_.rfind("Reddit ended", 0) == 0) note_.clear();
  return Status::ok();
}

Status TokenKeeper::sign_out() {
  std::optional<Session> old;
  {
    std::unique_lock lock(mu_);
    wait_loaded(lock);
    old = session_;
    if (old) last_username_ = old->username;
    session_.reset();
    // Forgotten locally before Reddit is asked, and also when no session is held, which clears an
    // unusable stored entry.
    active_store().remove(secret_key_);
  }
  if (!old) return Status::ok();
  // The refresh token is preferred; a sign-in granted without one has just its access token to
  // revoke.
  const std::string& token = old->refresh_token.empty() ? old->access_token : old->refresh_token;
  auto s = oauth_.revoke(token, old->refresh_token.empty() ? "access_token" : "refresh_token", old->username);
  if (!s.is_ok()) {
    return upstream_error("Tidora forgot the Reddit sign-in, but Reddit could not confirm it ended (" + s.message() +
                          "). You can also remove Tidora under Reddit's app preferences.");
  }
  return Status::ok();
}

}  // namespace tidora::service::reddit
