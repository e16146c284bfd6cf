#include "store/saved_copy_pages.h"

#include <nlohmann/json.hpp>

#include "store/history_store.h"
#include "store/search_query.h"

namespace tidora::service::store {

std::string with_copy_members(const std::string& record_json, std::int64_t seq, const std::string& stored_at) {
  auto close = record_json.rfind('}');
  if (close == std::string::npos) return record_json;
  auto last = record_json.find_last_not_of(" \t\r\n", close - 1);
  bool empty = last == std::string::npos || record_json[last] == '{';
  std::string added = std::string(empty ? "" : ",") + "\"copyId\":\"copy-" + std::to_string(seq) +
                      "\",\"storedAt\":" + nlohmann::json(stored_at).dump();
  return record_json.substr(0, close) + added + record_json.substr(close);
}

Result<CopyPage> HistoryStore::saved_copy_page(const CopyQuery& q) {
  const std::string match = search_expression(q.search);
  // With a search the index leads (newest first by its rowid, the copy's seq); without, the
  // copies' own key. Either way the page stops at `limit` + 1 rows, one to know there is more.
  std::string sql =
      match.empty()
          ? "SELECT c.seq, c.stored_at, c.record_json FROM saved_copies c WHERE c.seq < ?1"
          : "SELECT c.seq, c.stored_at, c.record_json FROM saved_copies_search s JOIN saved_copies c ON c.seq = s.rowid "
            "WHERE s.saved_copies_search MATCH ?3 AND s.rowid < ?1";
  if (!q.account_prefix.empty()) {
    sql += " AND substr(json_extract(c.record_json, '$.item.accountId'), 1, length(?2)) = ?2";
  }
  sql += match.empty() ? " ORDER BY c.seq DESC LIMIT ?4" : " ORDER BY s.rowid DESC LIMIT ?4";

  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(sql);
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, q.before.value_or(INT64_MAX));
  if (!q.account_prefix.empty()) stmt->bind(2, q.account_prefix);
  if (!match.empty()) stmt->bind(3, match);
  stmt->bind(4, std::int64_t{q.limit} + 1);
  CopyPage page;
  std::string out = "[";
  std::int64_t last_seq = 0;
  Status error;
  while (stmt->step(&error)) {
    if (page.count == q.limit) {
      page.next = last_seq;
      break;
    }
    last_seq = stmt->column_int(0);
    if (page.count > 0) out += ',';
    out += with_copy_members(stmt->column_text(2), last_seq, stmt->column_text(1));
    ++page.count;
  }
  if (!error.is_ok()) return error;
  out += ']';
  page.records_json = std::move(out);
  return page;
}

Result<std::int64_t> HistoryStore::saved_copy_total(const std::string& account_prefix) {
  std::lock_guard lock(mu_);
  auto stmt = db_->prepare(
      account_prefix.empty()
          ? "SELECT COUNT(*) FROM saved_copies"
          : "SELECT COUNT(*) FROM saved_copies WHERE substr(json_extract(record_json, '$.item.accountId'), 1, length(?1)) = ?1");
  if (!stmt.is_ok()) return stmt.status();
  if (!account_prefix.empty()) stmt->bind(1, account_prefix);
  Status error;
  std::int64_t total = 0;
  if (stmt->step(&error)) total = stmt->column_int(0);
  if (!error.is_ok()) return error;
  return total;
}

}  // namespace tidora::service::store
