/*
 * Keeps the rows of an imported data export in SQLite, one per account and fullname, each with a
 * state that says whether Reddit still has to be asked about it. add_rows puts items in, to_read
 * hands out the fullnames still to ask about, and record_reads stores the answers, which is where
 * an item can become live. mark_stale, or a newer export listing a live item, sends an item round
 * that path again. The live rows are then served by each_live, live_after and live_among, which
 * share one filter per type so that their lists and totals agree.
 */
#include "inventory/inventory_store.h"

namespace tidora::service::inventory {

using store::Statement;
using store::Transaction;

namespace {

// The page cache while an import's rows are stored (SQLite's unit: negative is KiB), and after.
constexpr const char* kBulkCache = "PRAGMA cache_size=-16384";
constexpr const char* kNormalCache = "PRAGMA cache_size=-2000";
// The file mapped into memory for a scan of every live item, and unmapped after.
constexpr const char* kScanMap = "PRAGMA mmap_size=4294967296";
constexpr const char* kNoMap = "PRAGMA mmap_size=0";

}  // namespace

// Opens the same file twice. If the second connection fails, the first is released on return, so
// no half-opened store comes out.
Result<std::unique_ptr<InventoryStore>> InventoryStore::open(const std::string& path, const Status& refusal) {
  auto db = store::Database::open(path);
  if (!db.is_ok()) return db.status();
  auto checkpoints = store::Database::open(path);
  if (!checkpoints.is_ok()) return checkpoints.status();
  // Both connections get the refusal, because checkpoint() asks its own connection whether writing
  // is refused and never looks at the other.
  if (!refusal.is_ok()) {
    (*db)->refuse_writes(refusal);
    (*checkpoints)->refuse_writes(refusal);
  }
  return std::unique_ptr<InventoryStore>(new InventoryStore(std::move(*db), std::move(*checkpoints)));
}

// The caller must already hold mu_, which is not taken here. Work that fails returns its own
// status before commit() is reached, so its statements are not committed.
template <typename Work>
Status InventoryStore::write(Work&& work) {
  Transaction tx(db_.get());
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  if (auto s = work(); !s.is_ok()) return s;
  return tx.commit();
}

// The result is dropped because the cache size affects speed and not what is stored. Pair it with
// end_bulk(), or the connection keeps the 16 MiB limit.
void InventoryStore::begin_bulk() {
  std::lock_guard lock(mu_);
  (void)db_->exec(kBulkCache);
}

void InventoryStore::end_bulk() {
  std::lock_guard lock(mu_);
  // A smaller cache gives the pages beyond it back.
  (void)db_->exec(kNormalCache);
}

Result<std::int64_t> InventoryStore::create_import(const std::string& account, const std::string& started_at,
                                                   const std::string& files_json) {
  std::lock_guard lock(mu_);
  auto written = write([&]() -> Status {
    auto stmt = db_->prepare(
        "INSERT INTO imports (account, started_at, phase, files_json, summary_json) VALUES (?, ?, 'receiving', ?, "
        "'{}')");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, account).bind(2, started_at).bind(3, files_json);
    return stmt->run();
  });
  if (!written.is_ok()) return written;
  // Read while mu_ is still held: SQLite keeps this id per connection, so another insert getting
  // in between would replace it.
  return db_->last_insert_id();
}

// Writes the three fields that change as an import proceeds. The account and start time stay as
// create_import stored them, so changes to them in `r` are ignored.
Status InventoryStore::update_import(const ImportRecord& r) {
  std::lock_guard lock(mu_);
  return write([&]() -> Status {
    auto stmt = db_->prepare("UPDATE imports SET phase = ?, files_json = ?, summary_json = ? WHERE id = ?");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, r.phase).bind(2, r.files_json).bind(3, r.summary_json).bind(4, r.id);
    return stmt->run();
  });
}

Result<std::optional<ImportRecord>> InventoryStore::latest_import() {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(
      "SELECT id, account, started_at, phase, files_json, summary_json FROM imports ORDER BY id DESC LIMIT 1");
  if (!stmt.is_ok()) return stmt.status();
  Status error;
  // step() returns false both at the end of the rows and on failure, and `error` tells them apart.
  // No import yet is an ok result holding an empty optional.
  if (!stmt->step(&error)) {
    if (!error.is_ok()) return error;
    return std::optional<ImportRecord>();
  }
  // Filled by position, so the SELECT list and the field order of ImportRecord have to change
  // together.
  ImportRecord r{stmt->column_int(0),  stmt->column_text(1), stmt->column_text(2),
                 stmt->column_text(3), stmt->column_text(4), stmt->column_text(5)};
  return std::optional<ImportRecord>(r);
}

// Stores the batch in one transaction, so a row that fails leaves the whole batch uncommitted. On
// a conflict just the state may change, and just from live to stale: an item that is pending from
// import 1 and listed again by import 2 stays pending and keeps import_id 1.
Status InventoryStore::add_rows(const std::string& account, std::int64_t import_id,
                                const std::vector<ExportRow>& rows) {
  std::lock_guard lock(mu_);
  Transaction tx(db_.get());
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  auto stmt = db_->prepare(
      "INSERT INTO inventory (account, fullname, is_post, created_utc, subreddit, permalink, export_body, title, "
      "import_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account, fullname) DO UPDATE SET state = 'stale' "
      "WHERE state = 'live'");
  if (!stmt.is_ok()) return stmt.status();
  for (const auto& row : rows) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset. Old bindings
    // survive a reset, so all nine are set again for each row.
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

// Relies on add_rows leaving import_id alone on a conflict, so an item belongs to the first import
// that added it. Items the dropped import turned from live to stale stay stale and are read back
// again.
Status InventoryStore::drop_import(const std::string& account, std::int64_t import_id) {
  std::lock_guard lock(mu_);
  return write([&]() -> Status {
    auto stmt = db_->prepare("DELETE FROM inventory WHERE account = ? AND import_id = ?");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, account).bind(2, import_id);
    return stmt->run();
  });
}

// Fills the batch from stale items first and tops it up with pending ones. With a limit of 100 and
// 30 stale items, the second query asks for 70. Nothing is marked as taken, so a second call
// before record_reads can return the same names.
Result<std::vector<std::string>> InventoryStore::to_read(const std::string& account, int limit, bool stale_only) {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  // Items Tidora changed first: a load waits for them. Each state is one range of the state index,
  // read in its order, so a batch costs the same at the first item and the 100,000th.
  for (const char* state : {"stale", "pending"}) {
    if (stale_only && std::string(state) == "pending") break;
    auto stmt = db_->prepare("SELECT fullname FROM inventory WHERE account = ? AND state = ? LIMIT ?");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, account)
        .bind(2, state)
        .bind(3, static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(out.size()));
    Status error;
    while (stmt->step(&error)) out.push_back(stmt->column_text(0));
    if (!error.is_ok()) return error;
    // Leaving once the batch is full also keeps the next LIMIT above zero; SQLite takes a negative
    // LIMIT as no limit.
    if (static_cast<int>(out.size()) >= limit) break;
  }
  return out;
}

// Stores one batch of answers, all or none. It updates and never inserts, so an answer for an item
// no longer in the inventory matches no row.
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
    // Without JSON the column becomes NULL, which also clears the text kept from an earlier live
    // read.
    if (read.item_json.empty()) {
      stmt->bind_null(2);
    } else {
      stmt->bind(2, read.item_json);
    }
    // created_utc is bound twice, once for the test and once for the value in the CASE; 0 leaves
    // the stored date as it is.
    stmt->bind(3, checked_at)
        .bind(4, read.created_utc)
        .bind(5, read.created_utc)
        .bind(6, account)
        .bind(7, read.fullname);
    if (auto s = stmt->run(); !s.is_ok()) return s;
  }
  return tx.commit();
}

// Foreign items are left out, so a change never puts them back among the items to read. A fullname
// the inventory does not have matches no row, so the change observer can report any item without
// looking first.
Status InventoryStore::mark_stale(const std::string& account, const std::string& fullname) {
  std::lock_guard lock(mu_);
  return write([&]() -> Status {
    auto stmt =
        db_->prepare("UPDATE inventory SET state = 'stale' WHERE account = ? AND fullname = ? AND state != 'foreign'");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, account).bind(2, fullname);
    return stmt->run();
  });
}

// A state without items is absent from the map rather than 0, and an account without items gives
// an empty map. The history extension takes a sum of 0 to mean nothing was imported.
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

// `columns` goes into the SQL as it is, so pass fixed text from the code. A type other than post
// or comment adds no filter. The account is the single parameter here and gets number 1, which
// lets live_after append ?2 to ?4.
std::string live_query(const std::string& columns, const std::string& type) {
  std::string sql = "SELECT " + columns + " FROM inventory WHERE account = ? AND state = 'live'";
  if (type == "post") sql += " AND is_post = 1";
  if (type == "comment") sql += " AND is_post = 0";
  return sql;
}

}  // namespace

// `each` runs with mu_ held, so it must not call back into this store's locked methods, which
// would deadlock. The same InventoryItem is refilled for every row, so `each` must copy what it
// wants to keep.
Status InventoryStore::each_live(const std::string& account, const std::string& type,
                                 const std::function<bool(const InventoryItem&)>& each) {
  std::lock_guard lock(mu_);
  // The scan reads the file mapped rather than a page per read call, and unmaps it after, so the
  // mapped pages are not held on to between loads.
  (void)db_->exec(kScanMap);
  Status error;
  {
    // The statement lives in this inner block so that it is gone before the file is unmapped
    // below.
    auto stmt = db_->prepare(live_query("fullname, is_post, created_utc, item_json", type) +
                             " ORDER BY created_utc DESC, fullname DESC");
    if (!stmt.is_ok()) {
      (void)db_->exec(kNoMap);
      return stmt.status();
    }
    stmt->bind(1, account);
    InventoryItem item;
    while (stmt->step(&error)) {
      item.fullname = stmt->column_text(0);
      item.is_post = stmt->column_int(1) != 0;
      item.created_utc = stmt->column_int(2);
      item.item_json = stmt->column_text(3);
      if (!each(item)) break;
    }
  }
  (void)db_->exec(kNoMap);
  return error;
}

// Continues by sort key rather than by offset, so items that stop being live between two calls do
// not shift the rest. After the cursor "1700000000 t3_b" come t3_a of that same second, then
// everything older.
Result<reddit::TailRows> InventoryStore::live_after(const std::string& account, const std::string& type,
                                                    const std::string& cursor, size_t most) {
  std::lock_guard lock(mu_);
  // The cursor is "<created_utc> <fullname>" of the last row read.
  std::int64_t created = 0;
  std::string after;
  const auto space = cursor.find(' ');
  // A cursor without a space cannot be split, so it reads from the start just as an empty one
  // does.
  const bool first = cursor.empty() || space == std::string::npos;
  if (!first) {
    created = std::strtoll(cursor.substr(0, space).c_str(), nullptr, 10);
    after = cursor.substr(space + 1);
  }
  // The parameters are numbered because ?2 is used twice and ?4 must keep its number on the first
  // page, where ?2 and ?3 do not occur.
  auto stmt = db_->prepare(live_query("fullname, created_utc, item_json", type) +
                           (first ? "" : " AND (created_utc < ?2 OR (created_utc = ?2 AND fullname < ?3))") +
                           " ORDER BY created_utc DESC, fullname DESC LIMIT ?4");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account).bind(4, static_cast<std::int64_t>(most));
  if (!first) stmt->bind(2, created).bind(3, after);
  reddit::TailRows out;
  Status error;
  while (stmt->step(&error)) {
    std::string id = stmt->column_text(0);
    // Has to be built before `id` is moved into the row.
    std::string next = std::to_string(stmt->column_int(1)) + " " + id;
    out.rows.push_back({std::move(id), stmt->column_text(2), std::move(next)});
  }
  if (!error.is_ok()) return error;
  // A short page is the last one. A full page may be too: 200 items read 100 at a time take a
  // third, empty call to find the end. `most` must be at least 1, since 0 would never report the
  // end.
  out.end = out.rows.size() < most;
  return out;
}

// Looks up and counts under one lock with the same filter, so no other call on this store changes
// the rows in between. Repeated ids collapse in the set, which keeps its size within live_total:
// 5,000 live items with 1,200 listed leave 3,800 to add. *live_total is not set when a lookup
// fails.
Result<std::unordered_set<std::string>> InventoryStore::live_among(const std::string& account, const std::string& type,
                                                                   const std::vector<std::string>& ids,
                                                                   std::int64_t* live_total) {
  std::lock_guard lock(mu_);
  std::string kind;
  if (type == "post") kind = " AND is_post = 1";
  if (type == "comment") kind = " AND is_post = 0";
  auto one = db_->prepare("SELECT 1 FROM inventory WHERE account = ? AND fullname = ? AND state = 'live'" + kind);
  if (!one.is_ok()) return one.status();
  std::unordered_set<std::string> out;
  Status error;
  for (const auto& id : ids) {
    one->reset();
    one->bind(1, account).bind(2, id);
    if (one->step(&error)) out.insert(id);
    if (!error.is_ok()) return error;
  }
  auto total = db_->prepare("SELECT COUNT(*) FROM inventory WHERE account = ? AND state = 'live'" + kind);
  if (!total.is_ok()) return total.status();
  total->bind(1, account);
  *live_total = total->step(&error) ? total->column_int(0) : 0;
  if (!error.is_ok()) return error;
  return out;
}

void InventoryStore::checkpoint() {
  // On its own connection: the inventory's readers and writers go on meanwhile.
  std::lock_guard lock(checkpoint_mu_);
  // PASSIVE copies what it can without waiting for readers or writers, so part of the log may
  // remain. The result is dropped because the data stays readable from the log.
  if (checkpoints_->write_refusal().is_ok()) (void)checkpoints_->exec("PRAGMA wal_checkpoint(PASSIVE)");
}

}  // namespace tidora::service::inventory
