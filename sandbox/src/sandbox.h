// The Reddit sandbox: a local stand-in for Reddit's OAuth and API hosts (and a small part of
// Discord's API) over real HTTP on 127.0.0.1, with a deterministic sample history. Tests,
// benchmarks and the demo mode point Tidora at base_url() for both of Reddit's hosts.
//
// Threading: a Sandbox owns one HTTP server thread (and the server's worker pool); start() and
// stop() are called from one owning thread. All state behind the server is guarded by one lock,
// so requests may arrive concurrently.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tidora/status.h"

namespace tidora::sandbox {

struct Options {
  int port = 0;  // 0 picks a free port
  std::uint64_t seed = 1;
  int items = 1500;                    // size of the sample history
  std::string user = "tidora_sample";  // the sample account's user name
  // Further sample accounts, each with a history of its own and its own rate-limit window; a
  // sign-in chooses one on the consent page (or with `user` in the authorize address).
  std::vector<std::string> more_users;
  std::string client_id = "tidora-sandbox";
  std::string redirect_uri = "http://127.0.0.1:8787/api/auth/reddit/callback";
  int budget = 1000;  // API requests allowed per window (Reddit's: 1000 per 600 s)
  int window_seconds = 600;
  int fail_every = 0;            // every Nth API request answers 503; 0 = never
  int delay_ms = 0;              // delay before every answer
  int token_ttl_seconds = 3600;  // access-token lifetime

  // Additions beyond the fixed contract; their defaults keep the behaviour above.

  // Every Nth editusertext answers Reddit's endpoint-local RATELIMIT error (a 200 with
  // json.errors); 0 = never. The wait it names is edit_ratelimit_seconds.
  int edit_ratelimit_every = 0;
  int edit_ratelimit_seconds = 5;
  // A bad authorization code or refresh token answers the legacy 200 {"error": "invalid_grant"}
  // instead of today's 400 {"message": "Bad Request", "error": 400}.
  bool legacy_token_errors = false;
  // The newest moment of the sample history, epoch seconds; 0 = the start of the current UTC day,
  // so the history always reaches up to "today" while staying the same for a whole day.
  std::int64_t history_end_utc = 0;
  // A file that keeps the sandbox's state across restarts; empty = nothing is read or written.
  // At start() a state of the same seed, item count and user is taken back (the items' texts,
  // edits and deletions, codes and tokens, deleted Discord messages); a file that cannot be read
  // or was made with other options is left alone and the sandbox starts from the seed, saying why
  // in one line on standard error. Every change is then saved to it (mode 0600, written
  // atomically) within a few tens of milliseconds, and at stop(). The rate-limit window, the
  // faults and the request log start afresh.
  std::string state_file;
  // With a state file: every answer waits until the changes made so far are in the file, so an
  // owner killed right after an answer (the service that hosts the demo's sandbox is stopped with
  // SIGKILL) loses nothing Reddit's stand-in said it did. Costs one write per change.
  bool save_before_answering = false;
  // The account's traces: things voted on, things saved, posts hidden (none unless asked for;
  // the demo asks for a share of its items).
  int votes = 0;
  int saved = 0;
  int hidden = 0;
  // The sandbox's clock in epoch seconds; empty = the system clock. Tests move time with it
  // (token expiry, rate-limit windows) without sleeping.
  std::function<double()> clock;
};

class Sandbox {  // owns its HTTP server thread
 public:
  explicit Sandbox(Options options);
  ~Sandbox();  // stops
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Listens on 127.0.0.1 (options.port, or a free port for 0) and serves on its own thread.
  // Fails with the reason when the port cannot be bound or it is already started.
  Status start();
  // The bound port once started; 0 before.
  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT"
  // Writes the (first) sample account's data export (a ZIP in Reddit's form, as GET /__sandbox/export.zip
  // gives it by default) to `path`.
  Status write_export(const std::string& path);
  // Stops serving, joins the server thread and saves the state file if a change is pending.
  // Safe to call twice or before start().
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tidora::sandbox
