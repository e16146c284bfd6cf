// The step that brought previews into the run ledger, over a ledger of the schema before it: every
// item and every column of it is kept, the new state is taken, and the run's counter starts at 0.
#include "store/migrations.h"

#include <gtest/gtest.h>

namespace tidora::service::store {
namespace {

// The ledger's two tables as the schema before previews had them (steps 2 and 8; the step before
// previews is 11), with one run.
constexpr const char* kEarlierLedger = R"sql(
  CREATE TABLE runs (id INTEGER PRIMARY KEY);
  CREATE TABLE ledger_runs (
    run_id INTEGER PRIMARY KEY REFERENCES runs(id),
    state TEXT NOT NULL CHECK (state IN ('working', 'paused', 'finished', 'stopped')),
    total INTEGER NOT NULL, saves_copies INTEGER NOT NULL, retry_of INTEGER, started_at TEXT NOT NULL,
    updated_at TEXT NOT NULL, finished_at TEXT, active_ms INTEGER NOT NULL DEFAULT 0, n_waiting INTEGER NOT NULL,
    n_copied INTEGER NOT NULL DEFAULT 0, n_replaced INTEGER NOT NULL DEFAULT 0, n_deleted INTEGER NOT NULL DEFAULT 0,
    n_skipped INTEGER NOT NULL DEFAULT 0, n_failed INTEGER NOT NULL DEFAULT 0, n_finished INTEGER NOT NULL DEFAULT 0);
  CREATE TABLE ledger_items (
    run_id INTEGER NOT NULL REFERENCES ledger_runs(run_id), position INTEGER NOT NULL, item_id TEXT NOT NULL,
    item_json TEXT NOT NULL,
    state TEXT NOT NULL DEFAULT 'waiting'
      CHECK (state IN ('waiting', 'copied', 'replaced', 'deleted', 'skipped', 'failed')),
    finished INTEGER NOT NULL DEFAULT 0, reason TEXT, transient INTEGER NOT NULL DEFAULT 0, copy_seq INTEGER,
    copied_at TEXT, replaced_at TEXT, deleted_at TEXT, updated_at TEXT,
    sending TEXT CHECK (sending IN ('edit', 'delete')),
    PRIMARY KEY (run_id, position)) WITHOUT ROWID;
  CREATE INDEX ledger_items_open ON ledger_items(run_id, finished, position);
  INSERT INTO runs (id) VALUES (4);
  INSERT INTO ledger_runs (run_id, state, total, saves_copies, started_at, updated_at, n_waiting, n_deleted,
                           n_failed, n_finished)
    VALUES (4, 'paused', 3, 1, 't0', 't1', 1, 1, 1, 1);
  INSERT INTO ledger_items VALUES
    (4, 0, 't1_a', '{"id":"t1_a"}', 'deleted', 1, NULL, 0, 7, 'c', 'r', 'd', 'u', NULL),
    (4, 1, 't1_b', '{"id":"t1_b"}', 'failed', 0, 'Network failure.', 1, 8, 'c', 'r', NULL, 'u', 'delete'),
    (4, 2, 't1_c', '{"id":"t1_c"}', 'waiting', 0, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL);
  PRAGMA user_version=11;
)sql";

std::string rows(Database& db, const std::string& sql, int columns) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.is_ok()) << sql;
  if (!stmt.is_ok()) return "";
  std::string out;
  Status error;
  while (stmt->step(&error)) {
    for (int i = 0; i < columns; ++i)
      out += (i ? "|" : "") + (stmt->column_is_null(i) ? std::string("-") : stmt->column_text(i));
    out += "\n";
  }
  EXPECT_TRUE(error.is_ok()) << error.message();
  return out;
}

TEST(MigrationsTest, AnEarlierLedgerKeepsEveryItemAndTakesPreviews) {
  auto db = Database::open("");
  ASSERT_TRUE(db.is_ok());
  ASSERT_TRUE((*db)->exec(kEarlierLedger).is_ok());
  // Up to the previews' step only: this partial history has none of the tables later steps change.
  ASSERT_TRUE(migrate_to(db->get(), 12).is_ok());
  EXPECT_EQ(rows(**db, "SELECT * FROM ledger_items ORDER BY position", 14),
            "4|0|t1_a|{\"id\":\"t1_a\"}|deleted|1|-|0|7|c|r|d|u|-\n"
            "4|1|t1_b|{\"id\":\"t1_b\"}|failed|0|Network failure.|1|8|c|r|-|u|delete\n"
            "4|2|t1_c|{\"id\":\"t1_c\"}|waiting|0|-|0|-|-|-|-|-|-\n");
  EXPECT_EQ(rows(**db, "SELECT n_checked, n_finished FROM ledger_runs", 2), "0|1\n");
  EXPECT_TRUE((*db)->exec("UPDATE ledger_items SET state = 'checked' WHERE position = 2").is_ok());
  EXPECT_FALSE((*db)->exec("UPDATE ledger_items SET state = 'previewed' WHERE position = 2").is_ok());
  EXPECT_EQ(rows(**db,
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ledger_items' AND sql "
                 "IS NOT NULL",
                 1),
            "ledger_items_open\n");
}

}  // namespace
}  // namespace tidora::service::store
