// Verifier: reads back from Reddit what live runs changed, so Tidora knows rather than assumes
// that a deleted item is gone and a replaced one reads the replacement. After a run of the ledger
// ends (finished or stopped), a background worker reads each item it deleted or replaced, 100 a
// request (/api/info) through the account's pacer, and keeps a verdict per item and the run's
// counts; a restart carries on where it stopped. "Check again" re-reads every item Tidora ever
// deleted or replaced and lists those that came back. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/status.h"
#include "inventory/hydrator.h"
#include "store/history_handle.h"
#include "verify/verify_store.h"

namespace tidora::service::verify {

class Verifier {
 public:
  struct Reddit : inventory::AccountReads {
    // Told of an item a check found back on Reddit (user name, fullname), so the next history
    // load reads it again.
    std::function<void(const std::string&, const std::string&)> came_back;
  };

  Verifier(store::HistoryHandle& history, Clock& clock, Reddit reddit);
  ~Verifier();
  void start();

  // A change the ledger has just sent and Reddit accepted: `text` is what an edit wrote;
  // `account` is the run's account (lower-case user name), else the signed-in one.
  void note_change(std::int64_t run, std::int64_t position, const std::string& item_id, bool gone,
                   const std::optional<std::string>& text, const std::string& account = "");
  // Reads the run back now rather than within the next few seconds (an ended run is found anyway).
  Result<nlohmann::json> verify_now(std::int64_t run);
  // The run's verification with its progress (see verify_store.h run_json), plus `etaSeconds`
  // and `waiting` (why it waits) while it reads.
  Result<nlohmann::json> run_status(std::int64_t run);
  // The run's items whose change did not hold.
  Result<nlohmann::json> failed_items(std::int64_t run, std::int64_t from, int limit);

  // Starts a check of every item Tidora deleted or replaced for the signed-in account; refused
  // while one runs.
  Result<nlohmann::json> check_again();
  // {state: none, reading, done or failed, total, checked, cameBack, etaSeconds, startedAt,
  // finishedAt, error, waiting}.
  nlohmann::json check_status();
  // The items the last check found back: {items: [{itemId, runId, position, verdict, item}], next}.
  Result<nlohmann::json> came_back(std::size_t from, std::size_t limit);

 private:
  struct Found {
    Changed changed;
    Verdict verdict;
  };
  // Reads back one batch; false (with `waiting` set) when Reddit could not be read.
  Result<std::vector<Verdict>> read_batch(const std::vector<Changed>& batch, const inventory::ReadInfo& read_info);
  // The reader of `account` (lower-case user name), or nothing when it is not signed in.
  std::optional<inventory::ReadInfo> reader(const std::string& account);
  void run();
  // False when the run must wait (sign-in, Reddit unreachable).
  bool verify_run(std::int64_t run);
  bool verify_run_guarded(std::int64_t run);
  void recheck();
  void recheck_guarded();
  bool stopping();
  void set_live(const nlohmann::json& live);

  store::HistoryHandle& history_;
  Clock& clock_;
  Reddit reddit_;

  std::mutex mu_;  // guards what follows
  std::condition_variable wake_;
  bool stopping_ = false;
  bool check_requested_ = false;
  std::set<std::int64_t> given_up_;  // runs whose verdicts the history refused to keep
  std::set<std::int64_t> taken_up_;  // runs this start has begun reading back
  Clock::TimePoint retry_at_{};
  std::optional<std::int64_t> reading_run_;
  nlohmann::json live_ = nlohmann::json::object();  // the run being read: etaSeconds, waiting
  nlohmann::json check_ = {{"state", "none"}};
  std::vector<Found> found_;
  std::thread worker_;
};

}  // namespace tidora::service::verify
