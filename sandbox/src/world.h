// Everything the sandbox serves from, behind one lock: the sample history as it stands, the
// OAuth state, the rate-limit window, the faults in force, the request log and the Discord
// sample. Handlers lock `mu` for the whole of their work; nothing here blocks on I/O.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "discord_data.h"
#include "oauth.h"
#include "rate_limit.h"
#include "sample_history.h"
#include "sandbox.h"

namespace tidora::sandbox {

// Faults that can change while the sandbox runs (POST /__sandbox/faults).
struct Faults {
  int fail_every = 0;
  int delay_ms = 0;
  int token_ttl_seconds = 3600;
  int edit_ratelimit_every = 0;
  int edit_ratelimit_seconds = 5;
  // Deletes that Reddit answers {} yet leaves in place, and deletes undone after a delay, as a
  // share (0-100) of items, chosen by fullname so the same items misbehave every time.
  int lying_delete_percent = 0;
  int reappear_percent = 0;
  int reappear_after_seconds = 60;
  // Writes (edits and deletes) that are applied and whose answer is then lost: every Nth one is
  // answered 504 with no body, and every one waits this long before its answer (the sandbox's
  // lock released meanwhile), so a client can be stopped between the change and its answer.
  int lose_write_answer_every = 0;
  int write_answer_delay_ms = 0;
  // Writes that wait this long before they act (the lock released meanwhile), as at a Reddit that
  // stalls: a client that gave up on one meanwhile may read the item before the write lands.
  int write_apply_delay_ms = 0;
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;  // with token-bearing parameters blanked
  int status = 0;
  std::string time;  // ISO-8601 UTC with milliseconds
  std::string user_agent;
  std::string thing;  // the fullname a write names (its form's `thing_id` or `id`), or empty
  std::string error;  // the code of Reddit's `json.errors` in the answer (RATELIMIT, NOT_AUTHOR…), or empty
};

class World {
 public:
  explicit World(Options options);

  // The sandbox clock in epoch seconds.
  double now() const;
  // Back to the seed's start: history, tokens, rate window, counters, faults and the log. The
  // history is rebuilt for `history_end`, so a loader may set that first.
  void reset();
  // Tells the state file that something it keeps has changed (items, codes, tokens, Discord
  // deletions). Called under `mu` by every handler that changes them; cheap, never blocks.
  void changed() {
    if (on_change) on_change();
  }
  // The item (own or foreign) with this fullname, or nullptr.
  Item* find(const std::string& fullname);
  // Brings back the deleted items whose reappearance is due (the reappear fault).
  void revive_due();
  // Whether the fault at `percent` picks this item.
  static bool picked(const std::string& fullname, int percent, int salt);
  // /api/v1/me for the sample account.
  nlohmann::json me(const std::string& client_id) const;

  std::mutex mu;
  const Options options;
  std::int64_t history_end = 0;
  Faults faults;
  SampleHistory history;
  SampleHistory seed;  // the history as the seed makes it, untouched: the state file keeps the difference
  OAuthState oauth;
  RateLimiter rate;
  std::int64_t api_requests = 0;     // counted for fail_every
  std::int64_t edits = 0;            // counted for edit_ratelimit_every
  std::int64_t writes_answered = 0;  // counted for lose_write_answer_every
  std::vector<LoggedRequest> log;
  std::unordered_map<std::string, double> reappear_at;  // fullname -> when it comes back
  DiscordWorld discord;
  // Set once before serving by the owner of the state file; empty = nothing is saved.
  std::function<void()> on_change;

 private:
  void index();
  std::unordered_map<std::string, Item*> by_name_;
};

}  // namespace tidora::sandbox
