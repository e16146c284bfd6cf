// HistoryStore: the local history (recorded runs, saved copies, job logs) in one SQLite file.
// Thread-safe: one connection, every call under one lock, and a second connection on a background
// thread that checkpoints the WAL after each recorded run. A recorded run is stored in one
// transaction, all or nothing; a saved copy is never overwritten.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"
#include "store/run_record.h"
#include "store/saved_copy_pages.h"

namespace tidora::service::store {

struct AccountTotals {
  std::int64_t archived = 0;
  std::int64_t deleted = 0;
  std::optional<std::string> last_run_at;
};

class HistoryStore {
 public:
  static constexpr int kMaxLimit = 1000;

  // Opens or creates the database at `path` and brings its schema up to date.
  static Result<std::unique_ptr<HistoryStore>> open(const std::string& path);
  ~HistoryStore();

  // Stores one run (its items, changed items, saved copies and logs) at `recorded_at`; answers the
  // new run's id. On failure nothing of the run is kept.
  Result<std::int64_t> record_run(const RunRecord& run, const std::string& recorded_at);

  // Saved copies, newest first, at most `limit` (1 to kMaxLimit). Each is the record as it was sent,
  // plus `copyId` (unique per stored copy) and `storedAt`.
  Result<std::vector<nlohmann::json>> saved_copies(int limit);
  // One page of saved copies, newest first (see saved_copy_pages.h).
  Result<CopyPage> saved_copy_page(const CopyQuery& query);
  // How many copies are saved in all (counted on the key alone, so it stays quick at any size), or
  // for one account (`account_id`, a whole `reddit-live:NAME`).
  Result<std::int64_t> saved_copy_total(const std::string& account_id = "");
  // Job log entries, newest first, at most `limit`.
  Result<std::vector<nlohmann::json>> job_logs(int limit);
  // Totals of the real (not preview) runs recorded for `account_id`.
  Result<AccountTotals> account_totals(const std::string& account_id);

  // Runs `work` on the store's connection under its lock. The run ledger keeps its tables in the
  // same file and shares its transactions with the saved copies.
  template <typename Work>
  auto locked(Work&& work) {
    std::lock_guard lock(mu_);
    return work(*db_);
  }
  // Asks the background thread to copy the WAL into the database file soon.
  void request_checkpoint();

 private:
  explicit HistoryStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}
  void checkpoint_loop(std::unique_ptr<Database> db);
  std::mutex mu_;
  std::unique_ptr<Database> db_;
  std::mutex checkpoint_mu_;
  std::condition_variable checkpoint_cv_;
  bool checkpoint_due_ = true;
  bool stopping_ = false;
  std::thread checkpointer_;
  std::string wal_path_;  // empty for a history in memory
};

}  // namespace tidora::service::store
