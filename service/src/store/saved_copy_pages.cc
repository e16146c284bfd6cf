#include "store/saved_copy_pages.h"

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "store/history_store.h"
#include "store/search_query.h"

namespace tidora::service::store {
namespace {

// Bounds the indexing one search does while it holds the lock. Copies are indexed oldest first, so
// with a longer backlog the newest stay unfound until a later call.
constexpr int kSearchCatchUp = 5000;

}  // namespace

std::string with_copy_members(const std::string& record_json, std::int64_t seq, const std::string& stored_at) {
  // The last brace closes the outer object, so the new members go in before it: `{"id":"a"}` with
  // seq 7 becomes `{"id":"a","copyId":"copy-7","storedAt":…}`. Text without a brace is returned
  // unchanged.
  auto close = record_json.rfind('}');
  if (close == std::string::npos) return record_json;
  auto last = record_json.find_last_not_of(" \t\r\n", close - 1);
  // An empty object gets no comma before the first added member, as `{,` would not be JSON.
  bool empty = last == std::string::npos || record_json[last] == '{';
  std::string added = std::string(empty ? "" : ",") + "\"copyId\":\"copy-" + std::to_string(seq) +
                      "\",\"storedAt\":" + nlohmann::json(stored_at).dump();
  return record_json.substr(0, close) + added + record_json.substr(close);
}

Result<int> index_new_copies(Database* db, int at_most) {
  Transaction tx(db);
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  auto upto = db->prepare("SELECT upto FROM saved_copies_indexed");
  if (!upto.is_ok()) return upto.status();
  Status error;
  std::int64_t from = upto->step(&error) ? upto->column_int(0) : 0;
  if (!error.is_ok()) return error;
  auto add = db->prepare(
      "INSERT INTO saved_copies_search (rowid, text, title, subreddit, action, service) "
      "SELECT seq, json_extract(record_json, '$.item.body'), json_extract(record_json, '$.item.title'), "
      "json_extract(record_json, '$.item.location'), "
      // A trace's undo is found by what it was: "clear upvote", "unsave", "unhide".
      "CASE WHEN json_extract(record_json, '$.action') != 'archive' AND json_extract(record_json, '$.item.type') = "
      "'vote' THEN 'vote clear ' || COALESCE(json_extract(record_json, '$.item.raw.direction'), '') || 'vote' "
      "WHEN json_extract(record_json, '$.action') != 'archive' AND json_extract(record_json, '$.item.type') = 'saved' "
      "THEN 'saved unsave' "
      "WHEN json_extract(record_json, '$.action') != 'archive' AND json_extract(record_json, '$.item.type') = 'hidden' "
      "THEN 'hidden unhide' "
      "ELSE CASE json_extract(record_json, '$.action') WHEN 'archive' THEN 'archive save copies' "
      "WHEN 'edit' THEN 'edit replace text' WHEN 'delete' THEN 'delete' "
      "WHEN 'editDelete' THEN 'editDelete replace delete' ELSE json_extract(record_json, '$.action') END END, "
      "json_extract(record_json, '$.item.service') "
      "FROM (SELECT seq, record_json FROM saved_copies WHERE seq > ?1 ORDER BY seq LIMIT ?2) WHERE json_valid(record_json)");
  if (!add.is_ok()) return add.status();
  add->bind(1, from).bind(2, std::int64_t{at_most});
  if (auto s = add->run(); !s.is_ok()) return s;
  auto last =
      db->prepare("SELECT MAX(seq), COUNT(*) FROM (SELECT seq FROM saved_copies WHERE seq > ?1 ORDER BY seq LIMIT ?2)");
  if (!last.is_ok()) return last.status();
  last->bind(1, from).bind(2, std::int64_t{at_most});
  std::int64_t to = from, added = 0;
  if (last->step(&error) && !last->column_is_null(0)) {
    to = last->column_int(0);
    added = last->column_int(1);
  }
  if (!error.is_ok()) return error;
  last->reset();
  if (added == 0) return 0;
  auto mark = db->prepare("UPDATE saved_copies_indexed SET upto = ?1");
  if (!mark.is_ok()) return mark.status();
  mark->bind(1, to);
  if (auto s = mark->run(); !s.is_ok()) return s;
  if (auto s = tx.commit(); !s.is_ok()) return s;
  return static_cast<int>(added);
}

Result<CopyPage> HistoryStore::saved_copy_page(const CopyQuery& q) {
  const std::string match = search_expression(q.search);
  // Typed text with no word in it ("%", "*", "--") finds nothing, rather than every copy: an
  // export of that search must not quietly hold the whole history.
  if (match.empty() && q.search.find_first_not_of(" \t\r\n") != std::string::npos) return CopyPage{};
  // With a search the index leads (newest first by its rowid, the copy's seq); without, the
  // copies' own key. Either way the page stops at `limit` + 1 rows, one to know there is more.
  std::string sql =
      match.empty()
          ? "SELECT c.seq, c.stored_at, c.record_json FROM saved_copies c WHERE c.seq < ?1"
          : "SELECT c.seq, c.stored_at, c.record_json FROM saved_copies_search s JOIN saved_copies c ON c.seq = s.rowid "
            "WHERE s.saved_copies_search MATCH ?3 AND s.rowid < ?1";
  if (!q.account_prefix.empty()) {
    // A whole account id (`reddit-live:NAME`) is that account alone; a prefix ending in ':' every
    // account of the service.
    sql += q.account_prefix.back() == ':'
               ? " AND substr(json_extract(c.record_json, '$.item.accountId'), 1, length(?2)) = ?2"
               : " AND json_extract(c.record_json, '$.item.accountId') = ?2";
  }
  sql += match.empty() ? " ORDER BY c.seq DESC LIMIT ?4" : " ORDER BY s.rowid DESC LIMIT ?4";

  std::lock_guard lock(mu_);
  // Copies stored since the background indexer last ran (by a run just recorded, or by the run
  // ledger) are added first, a bounded batch, so that a search finds them; a damaged or busy file
  // only leaves the search to what is indexed.
  if (!match.empty()) (void)index_new_copies(db_.get(), kSearchCatchUp);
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

Result<std::int64_t> HistoryStore::saved_copy_total(const std::string& account_id) {
  std::lock_guard lock(mu_);
  // One account's copies are counted by their item's account; every copy on the key alone.
  auto stmt =
      account_id.empty()
          ? db_->prepare("SELECT COUNT(*) FROM saved_copies")
          : db_->prepare("SELECT COUNT(*) FROM saved_copies WHERE json_extract(record_json, '$.item.accountId') = ?1");
  if (!stmt.is_ok()) return stmt.status();
  if (!account_id.empty()) stmt->bind(1, account_id);
  Status error;
  std::int64_t total = 0;
  if (stmt->step(&error)) total = stmt->column_int(0);
  if (!error.is_ok()) return error;
  return total;
}

}  // namespace tidora::service::store
