/*
 * Writes one run as rows of four tables, tied together by the id that the `runs` row gets. That
 * row therefore goes first; the two item lists follow as one JSON array each, then the saved
 * copies and log entries in batches. A single transaction spans it all, and the id is answered
 * only after the commit. The texts are stored as they are, so they must have been checked before.
 */
#include "store/run_record_store.h"

#include <algorithm>

namespace tidora::service::store {
namespace {

// Rows go in many to a statement: a 10,000-item run is 30,000 rows, and each statement run costs
// far more than its rows' values.
constexpr size_t kRowsPerInsert = 64;

// "INSERT INTO … VALUES (?1, ?2), (?3, ?4), …" for `rows` rows of `width` values.
std::string insert_sql(const std::string& head, int width, size_t rows) {
  std::string sql = head + " VALUES ";
  // The numbers run on across rows, so row `k` starts at `k * width + 1`, the `first_param` that
  // `insert_rows` hands out.
  int param = 1;
  for (size_t row = 0; row < rows; ++row) {
    sql += row == 0 ? "(" : ", (";
    for (int column = 0; column < width; ++column) {
      if (column > 0) sql += ", ";
      sql += "?" + std::to_string(param++);
    }
    sql += ")";
  }
  return sql;
}

// Inserts `count` rows; `bind_row(statement, first_param, row)` binds one row's values from
// `first_param` on.
template <typename BindRow>
Status insert_rows(Database* db, const std::string& head, int width, size_t count, BindRow bind_row) {
  // 150 rows go as 64, 64 and 22: the inner loop runs one statement twice, then the outer loop
  // prepares a shorter one. With no rows nothing is prepared and the answer is ok.
  size_t row = 0;
  while (row < count) {
    size_t rows = std::min(kRowsPerInsert, count - row);
    // One statement for every full batch, and one for the rest.
    auto stmt = db->prepare(insert_sql(head, width, rows));
    if (!stmt.is_ok()) return stmt.status();
    do {
      // Every parameter is bound anew for each batch, so no value of the batch before stays
      // behind. At width 7 the third row, `k` = 2, binds from ?15.
      for (size_t k = 0; k < rows; ++k) bind_row(*stmt, static_cast<int>(k) * width + 1, row + k);
      if (auto s = stmt->run(); !s.is_ok()) return s;
      row += rows;
    } while (count - row >= rows && rows == kRowsPerInsert);
  }
  return Status::ok();
}

// The items of a list as one JSON array of the texts that were sent.
std::string joined(const std::vector<StoredItem>& items) {
  // Two brackets and one comma per item, at most one byte too many: for `{}` and `{}` it reserves
  // 8 and writes the 7 of `[{},{}]`.
  size_t size = 2;
  for (const auto& item : items) size += item.json.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += item.json;
  }
  out += ']';
  return out;
}

}  // namespace

Result<std::int64_t> store_run_record(Database* db, const RunRecord& run, const std::string& recorded_at) {
  Transaction tx(db);
  if (!tx.begin_status().is_ok()) return tx.begin_status();

  auto insert_run = db->prepare(
      "INSERT INTO runs (job_id, account_id, action, dry_run, matched, archived, edited, deleted, skipped, "
      "recorded_at, job_json, summary_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!insert_run.is_ok()) return insert_run.status();
  insert_run->bind(1, run.job_id).bind(2, run.account_id).bind(3, run.action);
  insert_run->bind(4, std::int64_t{run.dry_run}).bind(5, run.matched).bind(6, run.archived);
  insert_run->bind(7, run.edited).bind(8, run.deleted).bind(9, run.skipped).bind(10, recorded_at);
  insert_run->bind(11, run.job_json).bind(12, run.summary_json);
  if (auto s = insert_run->run(); !s.is_ok()) return s;
  // Read before the next insert, which would replace it; the rows below all refer to this id.
  std::int64_t run_id = db->last_insert_id();

  auto insert_items = db->prepare("INSERT INTO run_items (run_id, role, items_json) VALUES (?1, ?2, ?3)");
  if (!insert_items.is_ok()) return insert_items.status();
  // Both rows are written for every run: an empty list is stored as `[]`, not left out.
  for (auto [role, list] : {std::pair{"done", &run.items}, {"changed", &run.mutated}}) {
    insert_items->bind(1, run_id).bind(2, role).bind(3, joined(*list));
    if (auto s = insert_items->run(); !s.is_ok()) return s;
  }

  // The width, 7, has to match the columns named in the head and the binds from `p` to `p + 6`. A
  // full batch binds 448 values.
  auto copies = insert_rows(db,
                            "INSERT INTO saved_copies (run_id, record_id, job_id, item_id, archived_at, stored_at, "
                            "record_json)",
                            7, run.copies.size(), [&](Statement& stmt, int p, size_t row) {
                              const StoredCopy& c = run.copies[row];
                              stmt.bind(p, run_id).bind(p + 1, c.record_id).bind(p + 2, c.job_id);
                              stmt.bind(p + 3, c.item_id).bind(p + 4, c.archived_at).bind(p + 5, recorded_at);
                              stmt.bind(p + 6, c.json);
                            });
  if (!copies.is_ok()) return copies;
  auto logs = insert_rows(db, "INSERT INTO job_logs (run_id, entry_json)", 2, run.logs.size(),
                          [&](Statement& stmt, int p, size_t row) { stmt.bind(p, run_id).bind(p + 1, run.logs[row]); });
  if (!logs.is_ok()) return logs;
  // Each failure above returns without reaching this line, so the rows already inserted are never
  // committed.
  if (auto s = tx.commit(); !s.is_ok()) return s;
  return run_id;
}

}  // namespace tidora::service::store
