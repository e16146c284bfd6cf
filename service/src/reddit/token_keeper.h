// TokenKeeper: the signed-in Reddit account's name and tokens. The refresh token lives in the
// secret store (and in memory); the access token only in memory. The stored sign-in is read on a
// background thread at start so the service answers at once; callers that need it wait for that
// read. Refreshes are single-flight: one at a time, and a refresh token is replaced only after the
// new one has been stored. Thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "reddit/oauth.h"
#include "secrets/secret_store.h"

namespace tidora::service::reddit {

class TokenKeeper {
 public:
  // The entry of the account signed in first (and of the only one Tidora kept before it kept several).
  static constexpr const char* kFirstSecretKey = "reddit";

  // `fallback` takes over when the system store cannot be reached (tokens then live in memory).
  // `secret_key` names this account's entry in the store: each signed-in account has its own.
  TokenKeeper(secrets::SecretStore& store, secrets::SecretStore& fallback, RedditOAuth& oauth, Clock& clock,
              std::string secret_key = kFirstSecretKey);
  ~TokenKeeper();

  void start_loading();  // reads the stored sign-in on a background thread

  // False while the stored sign-in is still being read (a locked keyring may take a while).
  bool loaded();
  std::optional<std::string> username();
  // The account Tidora last acted for in this run: the signed-in one, else the one signed in last
  // (a sign-in again, after a sign-out or a refused refresh), else empty. Named in the User-Agent
  // of requests made before or after a sign-in, so Reddit can tell whom to contact.
  std::string known_username();
  // "system" when the refresh token is kept in the system secret store, "memory" otherwise;
  // does not wait for the stored sign-in.
  std::string storage();
  // A note for the person when something about the sign-in needs their attention, else empty.
  std::string note();
  // True until a sign-in is stored when the system store has no keyring yet, so the first sign-in
  // will make the system ask to create one; does not wait for the stored sign-in.
  bool keyring_to_be_made();

  // A valid access token, refreshed first when missing, when it would expire before a request
  // sent now could finish, or `force` (after a 401).
  // Fails kUnauthorized when there is no sign-in or Reddit refused the refresh (the sign-in is then
  // forgotten), kUpstream on a transient failure.
  Result<std::string> access_token(bool force);

  // The permissions Reddit granted the sign-in (space-separated scope names), as its last token
  // answer said; empty until a token has been issued or refreshed since the service started.
  std::string scopes();

  // Takes over a new sign-in and stores its refresh token.
  Status adopt(const std::string& username, const TokenGrant& grant);
  // Revokes the refresh token at Reddit and forgets the sign-in here and in the store. The sign-in
  // is forgotten even when Reddit cannot be reached; that case answers kUpstream.
  Status sign_out();

 private:
  struct Session {
    std::string username;
    std::string refresh_token;
    std::string access_token;
    Clock::TimePoint expires_at{};
    std::chrono::seconds lifetime{0};
    std::string scope;
  };
  // True when the access token outlives the margin a request needs; call with mu_ held.
  bool fresh(const Session& s);
  void wait_loaded(std::unique_lock<std::mutex>& lock);
  void load();
  secrets::SecretStore& active_store();  // call with mu_ held
  Status persist(const Session& s);      // call with mu_ held

  secrets::SecretStore& store_;
  secrets::SecretStore& fallback_;
  const std::string secret_key_;
  RedditOAuth& oauth_;
  Clock& clock_;
  std::mutex mu_;
  std::condition_variable loaded_cv_;
  bool loaded_ = false;
  bool use_fallback_ = false;
  bool keyring_to_be_made_ = false;
  std::string note_;
  std::optional<Session> session_;
  std::string last_username_;
  std::mutex refresh_mu_;  // single flight
  std::thread loader_;
};

}  // namespace tidora::service::reddit
