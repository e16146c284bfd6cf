#include "store/history_store.h"
#include "core/json_depth.h"

#include <cstdio>
#include <filesystem>

#include "store/migrations.h"
#include "store/run_record_store.h"

namespace tidora::service::store {
namespace {

// Shutdown waits for the batch in progress, so a larger batch can mean a slower stop.
constexpr int kIndexBatch = 20000;

}  // namespace

Result<std::unique_ptr<HistoryStore>> HistoryStore::open(const std::string& path) {
  auto db = Database::open(path);
  if (!db.is_ok()) return db.status();
  // A damaged file is noticed here, at start, rather than written into: it stays readable as far
  // as it goes, and every write answers with what the person can do.
  if (auto check = (*db)->quick_check(); !check.is_ok()) {
    auto why = damaged_file(path.empty() ? std::string(":memory:") : path, check.message());
    std::fprintf(stderr, "tidora-api: %s\n", why.message().c_str());
    (*db)->refuse_writes(why);
  } else if (auto s = migrate(db->get()); !s.is_ok()) {
    return s;
  }
  std::unique_ptr<HistoryStore> store(new HistoryStore(std::move(*db)));
  if (!path.empty()) {
    store->wal_path_ = path + "-wal";
    auto second = Database::open(path);
    if (second.is_ok()) {
      // The background connection writes too (the search index): a damaged file refuses it as well.
      if (!store->db_->write_refusal().is_ok()) (*second)->refuse_writes(store->db_->write_refusal());
      store->checkpointer_ =
          std::thread([raw = store.get(), db = std::move(*second)]() mutable { raw->checkpoint_loop(std::move(db)); });
    }
  }
  return store;
}

HistoryStore::~HistoryStore() {
  {
    std::lock_guard lock(checkpoint_mu_);
    // Set under the lock so that the thread cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
  }
  checkpoint_cv_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
}

void HistoryStore::checkpoint_loop(std::unique_ptr<Database> db) {
  std::unique_lock lock(checkpoint_mu_);
  for (;;) {
    checkpoint_cv_.wait(lock, [this] { return checkpoint_due_ || stopping_; });
    if (stopping_) return;
    checkpoint_due_ = false;
    lock.unlock();
    // New copies into the search index, in batches, off the request path. Nothing it meets may end
    // the service: a failure is a line on standard error, and a search adds what is missing.
    try {
      for (;;) {
        {
          std::lock_guard stop(checkpoint_mu_);
          if (stopping_) return;
        }
        auto added = index_new_copies(db.get(), kIndexBatch);
        if (!added.is_ok() || *added == 0) break;
      }
      // PASSIVE: copies what it can without waiting for readers or writers.
      db->exec("PRAGMA wal_checkpoint(PASSIVE)");
      // A WAL that a large write (a registration, a long run, an import) grew past its limit is
      // emptied and cut back now, rather than kept at its largest until the service stops; this
      // waits briefly for readers and writers, so it is done only then.
      std::error_code ec;
      auto size = wal_path_.empty() ? 0 : std::filesystem::file_size(wal_path_, ec);
      if (!ec && static_cast<std::int64_t>(size) > kWalLimitBytes) db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tidora-api: indexing saved copies stopped: %s\n", e.what());
    }
    lock.lock();
  }
}

Result<std::int64_t> HistoryStore::record_run(const RunRecord& run, const std::string& recorded_at) {
  std::lock_guard lock(mu_);
  auto run_id = store_run_record(db_.get(), run, recorded_at);
  // A run that failed to store leaves nothing new to index.
  if (run_id.is_ok()) request_checkpoint();
  return run_id;
}

void HistoryStore::request_checkpoint() {
  {
    std::lock_guard wake(checkpoint_mu_);
    checkpoint_due_ = true;
  }
  checkpoint_cv_.notify_all();
}

Result<std::vector<nlohmann::json>> HistoryStore::saved_copies(int limit) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare("SELECT seq, stored_at, record_json FROM saved_copies ORDER BY seq DESC LIMIT ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, std::int64_t{limit});
  std::vector<nlohmann::json> out;
  Status error;
  while (stmt->step(&error)) {
    auto rec = parse_bounded(stmt->column_text(2));
    if (!rec.is_object()) continue;  // written by us, so only a damaged file gets here
    rec["copyId"] = "copy-" + std::to_string(stmt->column_int(0));
    rec["storedAt"] = stmt->column_text(1);
    out.push_back(std::move(rec));
  }
  if (!error.is_ok()) return error;
  return out;
}

Result<std::vector<nlohmann::json>> HistoryStore::job_logs(int limit) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare("SELECT entry_json FROM job_logs ORDER BY seq DESC LIMIT ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, std::int64_t{limit});
  std::vector<nlohmann::json> out;
  Status error;
  while (stmt->step(&error)) {
    auto entry = parse_bounded(stmt->column_text(0));
    if (entry.is_object()) out.push_back(std::move(entry));
  }
  if (!error.is_ok()) return error;
  return out;
}

// Sums the account's real runs; dry runs do not count.
Result<AccountTotals> HistoryStore::account_totals(const std::string& account_id) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(
      "SELECT COALESCE(SUM(archived), 0), COALESCE(SUM(deleted), 0), MAX(recorded_at) FROM runs "
      "WHERE account_id = ?1 AND dry_run = 0");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account_id);
  AccountTotals totals;
  Status error;
  // An aggregate without GROUP BY gives one row even when no run matches. The sums are then 0
  // through COALESCE, but MAX is NULL, so last_run_at keeps its default.
  if (stmt->step(&error)) {
    totals.archived = stmt->column_int(0);
    totals.deleted = stmt->column_int(1);
    if (!stmt->column_is_null(2)) totals.last_run_at = stmt->column_text(2);
  }
  if (!error.is_ok()) return error;
  return totals;
}

}  // namespace tidora::service::store
