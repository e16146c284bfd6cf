/*
 * Reads back what ended runs changed: whose run it was, how many items it replaced or deleted, and
 * what text those items had. Runs and items are both listed in pages, where the caller passes the
 * last id or position it got as the next starting point. The texts come from the item as stored at
 * registration, not from Reddit, and nothing here writes.
 */
#include "ledger/run_changes.h"

#include "core/ascii_case.h"

namespace tidora::service::ledger {
namespace {

using store::Database;

// Keeps a missing value apart from an empty one: NULL gives no value, while empty text stays an
// empty string.
std::optional<std::string> text_or_none(store::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return std::nullopt;
  return stmt.column_text(column);
}

}  // namespace

// With ended runs 3, 5 and 9 and a limit of 2, starting after 0 gives 3 and 5, and starting after
// 5 gives 9.
Result<std::vector<std::int64_t>> ended_runs(Database& db, std::int64_t after_run, int limit) {
  auto stmt = db.prepare(
      "SELECT run_id FROM ledger_runs WHERE state IN ('finished', 'stopped') AND run_id > ?1 "
      "ORDER BY run_id LIMIT ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, after_run).bind(2, std::int64_t{limit});
  std::vector<std::int64_t> out;
  Status error;
  while (stmt->step(&error)) out.push_back(stmt->column_int(0));
  // A read that fails midway drops the runs gathered so far, so a short list is not taken for the
  // last page.
  if (!error.is_ok()) return error;
  return out;
}

Result<std::string> run_account(Database& db, std::int64_t run) {
  auto stmt = db.prepare("SELECT account_id FROM runs WHERE id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  Status error;
  if (!stmt->step(&error)) {
    if (!error.is_ok()) return error;
    return Status::error(ErrorKind::kNotFound, "There is no run " + std::to_string(run) + ".");
  }
  const std::string id = stmt->column_text(0);
  const std::string prefix = "reddit-live:";
  // An account without the prefix is answered with an empty string, not an error, so callers must
  // test for it before using the key.
  if (id.rfind(prefix, 0) != 0) return std::string();
  return account_key(id.substr(prefix.size()));
}

// Only ids starting with `t1_` or `t3_`, Reddit's comments and posts, are counted. changed_items
// has no such filter, so it can list more items than this number.
Result<std::int64_t> changed_count(Database& db, std::int64_t run) {
  auto stmt = db.prepare(
      "SELECT COUNT(*) FROM ledger_items WHERE run_id = ?1 AND state IN ('replaced', 'deleted') "
      "AND substr(item_id, 1, 3) IN ('t1_', 't3_')");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  Status error;
  if (stmt->step(&error)) return stmt->column_int(0);
  if (!error.is_ok()) return error;
  return std::int64_t{0};
}

// The item's present state decides: one that was replaced but has since moved to failed is not
// listed.
Result<std::vector<ChangedItem>> changed_items(Database& db, std::int64_t run, std::int64_t after_position, int limit) {
  auto stmt = db.prepare(
      "SELECT position, item_id, state, json_extract(item_json, '$.body'), CASE WHEN json_extract(item_json, "
      "'$.type') IN ('vote', 'saved', 'hidden') THEN json_extract(item_json, '$.type') ELSE '' END FROM ledger_items "
      "WHERE run_id = ?1 AND position > ?2 AND state IN ('replaced', 'deleted') ORDER BY position LIMIT ?3");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, after_position).bind(3, std::int64_t{limit});
  std::vector<ChangedItem> out;
  Status error;
  while (stmt->step(&error)) {
    out.push_back(ChangedItem{stmt->column_int(0), stmt->column_text(1), stmt->column_text(2) == "deleted",
                              text_or_none(*stmt, 3), stmt->column_text(4)});
  }
  if (!error.is_ok()) return error;
  return out;
}

Result<std::optional<std::string>> item_text(Database& db, std::int64_t run, std::int64_t position) {
  auto stmt = db.prepare("SELECT item_json FROM ledger_items WHERE run_id = ?1 AND position = ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, position);
  Status error;
  if (stmt->step(&error)) return std::optional<std::string>(stmt->column_text(0));
  if (!error.is_ok()) return error;
  return std::optional<std::string>();
}

// The result is empty both when the position has no item and when the item has no `body`;
// item_text tells the two apart.
Result<std::optional<std::string>> item_original(Database& db, std::int64_t run, std::int64_t position) {
  auto stmt =
      db.prepare("SELECT json_extract(item_json, '$.body') FROM ledger_items WHERE run_id = ?1 AND position = ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, position);
  Status error;
  if (stmt->step(&error)) return text_or_none(*stmt, 0);
  if (!error.is_ok()) return error;
  return std::optional<std::string>();
}

}  // namespace tidora::service::ledger
