#include "store/history_store.h"

#include <cstdio>

#include "store/migrations.h"

namespace tidora::service::store {
namespace {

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
    // New copies into the search index, in batches, off the request path.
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
    lock.lock();
  }
}

Result<std::int64_t> HistoryStore::record_run(const RunRecord& run, const std::string& recorded_at) {
  std::lock_guard lock(mu_);
  Transaction tx(db_.get());
  if (!tx.begin_status().is_ok()) return tx.begin_status();

  auto insert_run = db_->prepare(
      "INSERT INTO runs (job_id, account_id, action, dry_run, matched, archived, edited, deleted, skipped, "
      "recorded_at, job_json, summary_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!insert_run.is_ok()) return insert_run.status();
  insert_run->bind(1, run.job_id).bind(2, run.account_id).bind(3, run.action);
  insert_run->bind(4, std::int64_t{run.dry_run}).bind(5, run.matched).bind(6, run.archived);
  insert_run->bind(7, run.edited).bind(8, run.deleted).bind(9, run.skipped).bind(10, recorded_at);
  insert_run->bind(11, run.job_json).bind(12, run.summary_json);
  if (auto s = insert_run->run(); !s.is_ok()) return s;
  std::int64_t run_id = db_->last_insert_id();

  auto insert_items = db_->prepare("INSERT INTO run_items (run_id, role, items_json) VALUES (?1, ?2, ?3)");
  if (!insert_items.is_ok()) return insert_items.status();
  for (auto [role, list] : {std::pair{"done", &run.items}, {"changed", &run.mutated}}) {
    std::string joined = "[";
    size_t size = 2;
    for (const auto& item : *list) size += item.json.size() + 1;
    joined.reserve(size);
    for (const auto& item : *list) {
      if (joined.size() > 1) joined += ',';
      joined += item.json;
    }
    joined += ']';
    insert_items->bind(1, run_id).bind(2, role).bind(3, joined);
    if (auto s = insert_items->run(); !s.is_ok()) return s;
  }

  auto insert_copy = db_->prepare(
      "INSERT INTO saved_copies (run_id, record_id, job_id, item_id, archived_at, stored_at, record_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert_copy.is_ok()) return insert_copy.status();
  for (const auto& c : run.copies) {
    insert_copy->bind(1, run_id).bind(2, c.record_id).bind(3, c.job_id).bind(4, c.item_id);
    insert_copy->bind(5, c.archived_at).bind(6, recorded_at).bind(7, c.json);
    if (auto s = insert_copy->run(); !s.is_ok()) return s;
  }

  auto insert_log = db_->prepare("INSERT INTO job_logs (run_id, entry_json) VALUES (?1, ?2)");
  if (!insert_log.is_ok()) return insert_log.status();
  for (const auto& entry : run.logs) {
    insert_log->bind(1, run_id).bind(2, entry);
    if (auto s = insert_log->run(); !s.is_ok()) return s;
  }
  if (auto s = tx.commit(); !s.is_ok()) return s;
  request_checkpoint();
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
    auto rec = nlohmann::json::parse(stmt->column_text(2), nullptr, false);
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
    auto entry = nlohmann::json::parse(stmt->column_text(0), nullptr, false);
    if (entry.is_object()) out.push_back(std::move(entry));
  }
  if (!error.is_ok()) return error;
  return out;
}

Result<AccountTotals> HistoryStore::account_totals(const std::string& account_id) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(
      "SELECT COALESCE(SUM(archived), 0), COALESCE(SUM(deleted), 0), MAX(recorded_at) FROM runs "
      "WHERE account_id = ?1 AND dry_run = 0");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account_id);
  AccountTotals totals;
  Status error;
  if (stmt->step(&error)) {
    totals.archived = stmt->column_int(0);
    totals.deleted = stmt->column_int(1);
    if (!stmt->column_is_null(2)) totals.last_run_at = stmt->column_text(2);
  }
  if (!error.is_ok()) return error;
  return totals;
}

}  // namespace tidora::service::store
