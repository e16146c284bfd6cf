/*
 * Wraps one SQLite connection so that failed commands and steps come back as a Status in words.
 * Database hands out Statement objects, either freshly prepared and owned or lent from a cache
 * keyed by SQL text, and Transaction brackets writes between BEGIN IMMEDIATE and COMMIT or
 * ROLLBACK. Lent statements point into the connection's cache, so statements and transactions must
 * be gone before their Database is.
 */
#include "store/database.h"

namespace tidora::service::store {

namespace {

// A failed step, in words: a full disk names the folder the history lives in, since "database or
// disk is full" alone does not say which disk or what to free.
Status history_failure(sqlite3* db) {
  const std::string message = sqlite3_errmsg(db);
  // The low byte is the primary result code, so an extended code built on SQLITE_FULL matches too.
  if ((sqlite3_errcode(db) & 0xff) == SQLITE_FULL) {
    const char* file = sqlite3_db_filename(db, "main");
    std::string folder = file != nullptr ? file : "";
    // /data/h.sqlite3 gives /data. A database in memory has no file name and ends up with the
    // general wording below.
    folder = folder.substr(0, folder.rfind('/'));
    if (folder.empty()) folder = "Tidora's data folder";
    return internal_error("Tidora could not save to its history: the disk that holds " + folder + " is full (" +
                          message + "). Free some space there and try again.");
  }
  return internal_error("Local history failed: " + message);
}

}  // namespace

Statement::~Statement() {
  // A moved-from statement has no handle, so it neither finalizes nor hands back what its new
  // owner still uses.
  if (!stmt_) return;
  if (!lent_) {
    sqlite3_finalize(stmt_);
    return;
  }
  reset();
  *lent_ = false;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the text may go away before the step.
  // Parameters count from 1, columns from 0.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::step(Status* error) {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // A failure also answers false, and error is untouched on success, so callers start with an ok
  // Status and check it after their loop.
  if (rc != SQLITE_DONE && error) *error = history_failure(db_);
  return false;
}

Status Statement::run() {
  Status error;
  while (step(&error)) {
  }
  // The error text was already taken in step(). Bindings are cleared as well, so a statement run
  // again must be bound again.
  reset();
  return error;
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(stmt_, index); }

std::string Statement::column_text(int index) const {
  // The text is fetched before its length, because fetching may convert the value and change its
  // byte count. SQL NULL becomes an empty string.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  int n = sqlite3_column_bytes(stmt_, index);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

bool Statement::column_is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails; its message must be copied before
    // the close frees it.
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    if (db) sqlite3_close(db);
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) return damaged_file(path, msg);
    return internal_error("Unable to open database " + path + ": " + msg);
  }
  // From here the object owns the connection, so the early returns below close it.
  std::unique_ptr<Database> out(new Database(db));
  sqlite3_busy_timeout(db, 5000);
  // WAL with NORMAL sync keeps every committed run through a crash or kill of the process. The
  // WAL is folded back into the database by HistoryStore's checkpointer, off the request path, and
  // cut back to its limit whenever it starts over, so a large write does not leave it large.
  const std::string size_limit = "PRAGMA journal_size_limit=" + std::to_string(kWalLimitBytes);
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON",
                             "PRAGMA cache_size=-2000", "PRAGMA wal_autocheckpoint=0", size_limit.c_str()}) {
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
      int code = sqlite3_errcode(db);
      std::string msg = sqlite3_errmsg(db);
      if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return damaged_file(path, msg);
      return internal_error("Local history failed: " + msg);
    }
  }
  return out;
}

Status damaged_file(const std::string& path, const std::string& problem) {
  return Status::error(ErrorKind::kConflict,
                       "Tidora's history file " + path + " is damaged (" + problem +
                           "), so Tidora does not write to it. Quit Tidora, move that file (and the files "
                           "beside it whose names add -wal or -shm) to another folder to keep what can be "
                           "recovered, and start Tidora again to begin a new history.");
}

Status Database::quick_check() {
  sqlite3_stmt* stmt = nullptr;
  // The argument 1 stops the check at the first problem. A sound file answers with the single row
  // "ok"; anything else becomes the message that HistoryStore::open puts into damaged_file's text.
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &stmt, nullptr) != SQLITE_OK) {
    return Status::error(ErrorKind::kInternal, sqlite3_errmsg(db_));
  }
  std::string first;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    first = text ? text : "";
  } else {
    first = sqlite3_errmsg(db_);
  }
  sqlite3_finalize(stmt);
  if (first == "ok") return Status::ok();
  return Status::error(ErrorKind::kInternal, first);
}

Database::~Database() {
  // Kept statements are finalized here because a lent Statement never does it, and
  // sqlite3_close_v2 would keep the connection alive while any remained.
  for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.stmt);
  sqlite3_close_v2(db_);
}

Status Database::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    return history_failure(db_);
  }
  return Status::ok();
}

Result<Statement> Database::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    return internal_error(std::string("Local history failed: ") + sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt);
}

Result<Statement> Database::reuse(const std::string& sql) {
  auto it = kept_.find(sql);
  if (it == kept_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      return internal_error(std::string("Local history failed: ") + sqlite3_errmsg(db_));
    }
    it = kept_.emplace(sql, Kept{stmt, false}).first;
  }
  // Two users of one handle would reset each other's rows, so a nested use of the same SQL gets an
  // owned statement instead.
  if (it->second.lent) return prepare(sql);
  it->second.lent = true;
  // The flag's address stays valid as the cache grows, since unordered_map does not move its
  // elements on a rehash.
  return Statement(db_, it->second.stmt, &it->second.lent);
}

std::int64_t Database::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

// IMMEDIATE takes the write lock now, so waiting for another writer happens here and not midway
// through the work. A constructor returns nothing: callers must look at begin_status().
Transaction::Transaction(Database* db)
    : db_(db), begin_(db->write_refusal().is_ok() ? db->exec("BEGIN IMMEDIATE") : db->write_refusal()) {
  // When nothing was begun there is nothing to roll back.
  done_ = !begin_.is_ok();
}

Transaction::~Transaction() {
  if (!done_) db_->exec("ROLLBACK");
}

Status Transaction::commit() {
  auto s = db_->exec("COMMIT");
  // A failed COMMIT leaves done_ false, so the destructor still rolls back.
  if (s.is_ok()) done_ = true;
  return s;
}

}  // namespace tidora::service::store
