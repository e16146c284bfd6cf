#include "inventory/inventory_store.h"

namespace tidora::service::inventory {

using store::Statement;
using store::Transaction;

Result<std::unique_ptr<InventoryStore>> InventoryStore::open(const std::string& path) {
  auto db = store::Database::open(path);
  if (!db.is_ok()) return db.status();
  return std::unique_ptr<InventoryStore>(new InventoryStore(std::move(*db)));
}

Result<std::int64_t> InventoryStore::create_import(const std::string& account, const std::string& started_at,
                                                   const std::string& files_json) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(
      "INSERT INTO imports (account, started_at, phase, files_json, summary_json) VALUES (?, ?, 'receiving', ?, '{}')");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account).bind(2, started_at).bind(3, files_json);
  if (auto s = stmt->run(); !s.is_ok()) return s;
  return db_->last_insert_id();
}

Status InventoryStore::update_import(const ImportRecord& r) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare("UPDATE imports SET phase = ?, files_json = ?, summary_json = ? WHERE id = ?");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, r.phase).bind(2, r.files_json).bind(3, r.summary_json).bind(4, r.id);
  return stmt->run();
}

Result<std::optional<ImportRecord>> InventoryStore::latest_import() {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(
      "SELECT id, account, started_at, phase, files_json, summary_json FROM imports ORDER BY id DESC LIMIT 1");
  if (!stmt.is_ok()) return stmt.status();
  Status error;
  if (!stmt->step(&error)) {
    if (!error.is_ok()) return error;
    return std::optional<ImportRecord>();
  }
  ImportRecord r{stmt->column_int(0),  stmt->column_text(1), stmt->column_text(2),
                 stmt->column_text(3), stmt->column_text(4), stmt->column_text(5)};
  return std::optional<ImportRecord>(r);
}

Status InventoryStore::add_rows(const std::string& account, std::int64_t import_id,
                                const std::vector<ExportRow>& rows) {
  std::lock_guard lock(mu_);
  Transaction tx(db_.get());
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  auto stmt = db_->prepare(
      "INSERT INTO inventory (account, fullname, is_post, created_utc, subreddit, permalink, export_body, title, "
      "import_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account, fullname) DO NOTHING");
  if (!stmt.is_ok()) return stmt.status();
  for (const auto& row : rows) {
    stmt->reset();
    stmt->bind(1, account)
        .bind(2, row.fullname)
        .bind(3, static_cast<std::int64_t>(row.is_post))
        .bind(4, row.created_utc)
        .bind(5, row.subreddit)
        .bind(6, row.permalink)
        .bind(7, row.body)
        .bind(8, row.title)
        .bind(9, import_id);
    if (auto s = stmt->run(); !s.is_ok()) return s;
  }
  return tx.commit();
}

Status InventoryStore::drop_import(const std::string& account, std::int64_t import_id) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare("DELETE FROM inventory WHERE account = ? AND import_id = ?");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account).bind(2, import_id);
  return stmt->run();
}

Result<std::vector<std::string>> InventoryStore::to_read(const std::string& account, int limit, bool stale_only) {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  // Items Tidora changed first: a load waits for them. Each state is one range of the state index,
  // read in its order, so a batch costs the same at the first item and the 100,000th.
  for (const char* state : {"stale", "pending"}) {
    if (stale_only && std::string(state) == "pending") break;
    auto stmt = db_->prepare("SELECT fullname FROM inventory WHERE account = ? AND state = ? LIMIT ?");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, account).bind(2, state).bind(3, static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(out.size()));
    Status error;
    while (stmt->step(&error)) out.push_back(stmt->column_text(0));
    if (!error.is_ok()) return error;
    if (static_cast<int>(out.size()) >= limit) break;
  }
  return out;
}

Status InventoryStore::record_reads(const std::string& account, const std::vector<ReadBack>& reads,
                                    const std::string& checked_at) {
  std::lock_guard lock(mu_);
  Transaction tx(db_.get());
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  auto stmt = db_->prepare(
      "UPDATE inventory SET state = ?, item_json = ?, checked_at = ?, "
      "created_utc = CASE WHEN ? > 0 THEN ? ELSE created_utc END WHERE account = ? AND fullname = ?");
  if (!stmt.is_ok()) return stmt.status();
  for (const auto& read : reads) {
    stmt->reset();
    stmt->bind(1, read.state);
    if (read.item_json.empty()) {
      stmt->bind_null(2);
    } else {
      stmt->bind(2, read.item_json);
    }
    stmt->bind(3, checked_at)
        .bind(4, read.created_utc)
        .bind(5, read.created_utc)
        .bind(6, account)
        .bind(7, read.fullname);
    if (auto s = stmt->run(); !s.is_ok()) return s;
  }
  return tx.commit();
}

Status InventoryStore::mark_stale(const std::string& account, const std::string& fullname) {
  std::lock_guard lock(mu_);
  auto stmt =
      db_->prepare("UPDATE inventory SET state = 'stale' WHERE account = ? AND fullname = ? AND state != 'foreign'");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account).bind(2, fullname);
  return stmt->run();
}

Result<std::map<std::string, std::int64_t>> InventoryStore::counts(const std::string& account) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare("SELECT state, COUNT(*) FROM inventory WHERE account = ? GROUP BY state");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account);
  std::map<std::string, std::int64_t> out;
  Status error;
  while (stmt->step(&error)) out[stmt->column_text(0)] = stmt->column_int(1);
  if (!error.is_ok()) return error;
  return out;
}

namespace {

std::string live_query(const std::string& columns, const std::string& type) {
  std::string sql = "SELECT " + columns + " FROM inventory WHERE account = ? AND state = 'live'";
  if (type == "post") sql += " AND is_post = 1";
  if (type == "comment") sql += " AND is_post = 0";
  return sql;
}

}  // namespace

Status InventoryStore::each_live(const std::string& account, const std::string& type,
                                 const std::function<bool(const InventoryItem&)>& each) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(live_query("fullname, is_post, created_utc, item_json", type) +
                           " ORDER BY created_utc DESC, fullname DESC");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account);
  Status error;
  InventoryItem item;
  while (stmt->step(&error)) {
    item.fullname = stmt->column_text(0);
    item.is_post = stmt->column_int(1) != 0;
    item.created_utc = stmt->column_int(2);
    item.item_json = stmt->column_text(3);
    if (!each(item)) break;
  }
  return error;
}

Result<std::vector<std::string>> InventoryStore::live_names(const std::string& account, const std::string& type) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(live_query("fullname", type));
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account);
  std::vector<std::string> out;
  Status error;
  while (stmt->step(&error)) out.push_back(stmt->column_text(0));
  if (!error.is_ok()) return error;
  return out;
}

void InventoryStore::checkpoint() {
  std::lock_guard lock(mu_);
  (void)db_->exec("PRAGMA wal_checkpoint(PASSIVE)");
}

}  // namespace tidora::service::inventory
