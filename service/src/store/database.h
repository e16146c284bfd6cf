// Database: a small owner of one SQLite connection (WAL, foreign keys, a busy timeout) with
// prepared statements and transactions. Not thread-safe by itself: HistoryStore serialises use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/status.h"

namespace tidora::service::store {

// The size the WAL is cut back to after a checkpoint that empties it, and past which the
// checkpointer empties it at once.
inline constexpr std::int64_t kWalLimitBytes = 16 * 1024 * 1024;

// A prepared statement: owned (finalized when it goes), or lent by the connection's set of reused
// statements (reset, with its bindings cleared, when it goes, so no read stays open between uses).
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool* lent = nullptr) : db_(db), stmt_(stmt), lent_(lent) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_), lent_(other.lent_) {
    other.stmt_ = nullptr;
  }
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);
  // Steps once: true while a row is ready, false when done; a failure sets `error`.
  bool step(Status* error);
  // Runs to completion; fails with the database's message.
  Status run();
  void reset();

  std::int64_t column_int(int index) const;
  std::string column_text(int index) const;
  bool column_is_null(int index) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool* lent_;
};

class Database {
 public:
  // Opens (creating when missing) the database file at `path` in WAL mode. An empty path is a
  // private in-memory database (used by nothing but tests of the store itself).
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~Database();

  Status exec(const std::string& sql);
  Result<Statement> prepare(const std::string& sql);
  // The same as prepare, for statements run often (a run's steps): the connection keeps each one
  // prepared, so only the first use parses it. A statement already lent out is prepared afresh.
  Result<Statement> reuse(const std::string& sql);
  std::int64_t last_insert_id() const;
  sqlite3* handle() { return db_; }

  // SQLite's quick_check of the whole file: ok, or the first problem it names.
  Status quick_check();
  // From now on every Transaction fails with `why` (a damaged file is read, never written).
  void refuse_writes(Status why) { refusal_ = std::move(why); }
  const Status& write_refusal() const { return refusal_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  struct Kept {
    sqlite3_stmt* stmt = nullptr;
    bool lent = false;
  };
  sqlite3* db_;
  Status refusal_;
  std::unordered_map<std::string, Kept> kept_;
};

// The message for a history file SQLite finds damaged: names the file and what to do.
Status damaged_file(const std::string& path, const std::string& problem);

// Runs `sql` statements inside one transaction; rolls back on any failure. Every write of the
// history goes through one, so a file refused for writing is never written.
class Transaction {
 public:
  explicit Transaction(Database* db);
  ~Transaction();  // rolls back unless committed
  Status begin_status() const { return begin_; }
  Status commit();

 private:
  Database* db_;
  Status begin_;
  bool done_ = false;
};

}  // namespace tidora::service::store
