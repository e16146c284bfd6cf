#include "verify/verify_store.h"
#include "core/json_depth.h"

#include <cctype>

namespace tidora::service::verify {
namespace {

using nlohmann::json;
using store::Database;
using store::Transaction;

bool is_reddit_item(const std::string& id) { return id.rfind("t1_", 0) == 0 || id.rfind("t3_", 0) == 0; }

std::optional<std::string> text_or_none(store::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return std::nullopt;
  return stmt.column_text(column);
}

// Runs one write in its own transaction, so a file refused for writing is never written.
template <typename Work>
Status in_transaction(Database& db, Work&& work) {
  Transaction tx(&db);
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  if (auto s = work(); !s.is_ok()) return s;
  return tx.commit();
}

}  // namespace

Status note_change(Database& db, const std::string& account, const std::string& item_id, std::int64_t run,
                   std::int64_t position, bool gone, const std::optional<std::string>& text, const std::string& now) {
  return in_transaction(db, [&]() -> Status {
    // A delete after the edit of the same run keeps the edit's text.
    auto stmt = db.prepare(
        "INSERT INTO changed_items (account, item_id, run_id, position, expect, text, changed_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (account, item_id) DO UPDATE SET "
        "expect = excluded.expect, changed_at = excluded.changed_at, "
        "text = CASE WHEN excluded.text IS NULL AND run_id = excluded.run_id THEN text ELSE excluded.text END, "
        "run_id = excluded.run_id, position = excluded.position");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, account).bind(2, item_id).bind(3, run).bind(4, position).bind(5, gone ? "gone" : "replaced");
    if (text)
      stmt->bind(6, *text);
    else
      stmt->bind_null(6);
    stmt->bind(7, now);
    return stmt->run();
  });
}

Result<std::optional<std::int64_t>> next_run(Database& db) {
  auto stmt = db.prepare(
      "SELECT lr.run_id FROM ledger_runs lr LEFT JOIN verify_runs v ON v.run_id = lr.run_id "
      "WHERE lr.state IN ('finished', 'stopped') AND (v.run_id IS NULL OR v.state = 'reading') "
      "ORDER BY lr.run_id LIMIT 1");
  if (!stmt.is_ok()) return stmt.status();
  Status error;
  if (stmt->step(&error)) return std::optional<std::int64_t>(stmt->column_int(0));
  if (!error.is_ok()) return error;
  return std::optional<std::int64_t>();
}

Result<RunStart> begin_run(Database& db, std::int64_t run, const std::string& now) {
  RunStart out;
  {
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
    if (id.rfind(prefix, 0) == 0) {
      out.account = id.substr(prefix.size());
      for (auto& c : out.account) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  auto begun = in_transaction(db, [&]() -> Status {
    auto stmt = db.prepare(
        "INSERT OR IGNORE INTO verify_runs (run_id, state, total, started_at) "
        "SELECT ?1, 'reading', COUNT(*), ?2 FROM ledger_items WHERE run_id = ?1 AND state IN ('replaced', 'deleted') "
        "AND substr(item_id, 1, 3) IN ('t1_', 't3_')");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run).bind(2, now);
    return stmt->run();
  });
  if (!begun.is_ok()) return begun;
  auto stmt = db.prepare("SELECT upto FROM verify_runs WHERE run_id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  Status error;
  if (stmt->step(&error)) out.after_position = stmt->column_int(0);
  if (!error.is_ok()) return error;
  return out;
}

Result<std::vector<Changed>> run_batch(Database& db, std::int64_t run, std::int64_t after_position, int limit,
                                       std::int64_t* last) {
  auto stmt = db.prepare(
      "SELECT li.position, li.item_id, li.state, c.text, json_extract(li.item_json, '$.body'), "
      "COALESCE(json_extract(li.item_json, '$.type'), '') "
      "FROM ledger_items li JOIN runs r ON r.id = li.run_id "
      "LEFT JOIN changed_items c ON c.account = lower(substr(r.account_id, 13)) AND c.item_id = li.item_id "
      "AND c.run_id = li.run_id "
      "WHERE li.run_id = ?1 AND li.position > ?2 AND li.state IN ('replaced', 'deleted') "
      "ORDER BY li.position LIMIT ?3");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, after_position).bind(3, std::int64_t{limit});
  std::vector<Changed> out;
  *last = after_position;
  Status error;
  while (stmt->step(&error)) {
    *last = stmt->column_int(0);
    Changed c;
    c.run_id = run;
    c.position = *last;
    c.expect.item_id = stmt->column_text(1);
    // A trace (a vote, a saved thing, a hidden post) is read back by the thing under it.
    if (const std::string type = stmt->column_text(5); type == "vote" || type == "saved" || type == "hidden") {
      c.expect.trace = type;
    }
    if (!is_reddit_item(c.expect.item_id)) continue;
    c.expect.gone = stmt->column_text(2) == "deleted";
    c.expect.text = text_or_none(*stmt, 3);
    c.expect.original = text_or_none(*stmt, 4);
    out.push_back(std::move(c));
  }
  if (!error.is_ok()) return error;
  return out;
}

Status record_verdicts(Database& db, std::int64_t run, const std::vector<Changed>& batch,
                       const std::vector<Verdict>& verdicts, std::int64_t last, const std::string& now) {
  return in_transaction(db, [&]() -> Status {
    auto insert = db.prepare(
        "INSERT OR REPLACE INTO verify_items (run_id, position, item_id, verdict, checked_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!insert.is_ok()) return insert.status();
    std::int64_t counts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < batch.size() && i < verdicts.size(); ++i) {
      insert->bind(1, run).bind(2, batch[i].position).bind(3, batch[i].expect.item_id);
      insert->bind(4, verdict_word(verdicts[i])).bind(5, now);
      if (auto s = insert->run(); !s.is_ok()) return s;
      counts[static_cast<int>(verdicts[i])] += 1;
    }
    auto update = db.prepare(
        "UPDATE verify_runs SET checked = checked + ?1, gone = gone + ?2, replaced = replaced + ?3, "
        "visible = visible + ?4, unchanged = unchanged + ?5, upto = ?6, taken_up = 1 WHERE run_id = ?7");
    if (!update.is_ok()) return update.status();
    update->bind(1, static_cast<std::int64_t>(batch.size())).bind(2, counts[0]).bind(3, counts[1]);
    update->bind(4, counts[2]).bind(5, counts[3]).bind(6, last).bind(7, run);
    return update->run();
  });
}

Status end_run(Database& db, std::int64_t run, const std::string& state, const std::string& error,
               const std::string& now) {
  return in_transaction(db, [&]() -> Status {
    auto stmt = db.prepare("UPDATE verify_runs SET state = ?1, error = ?2, finished_at = ?3 WHERE run_id = ?4");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, state);
    if (error.empty())
      stmt->bind_null(2);
    else
      stmt->bind(2, error);
    stmt->bind(3, now).bind(4, run);
    return stmt->run();
  });
}

Result<std::int64_t> take_up(Database& db, std::int64_t run) {
  std::int64_t before = 0;
  auto done = in_transaction(db, [&]() -> Status {
    auto read = db.prepare("SELECT taken_up FROM verify_runs WHERE run_id = ?1");
    if (!read.is_ok()) return read.status();
    read->bind(1, run);
    Status error;
    if (read->step(&error)) before = read->column_int(0);
    if (!error.is_ok()) return error;
    auto write = db.prepare("UPDATE verify_runs SET taken_up = taken_up + 1 WHERE run_id = ?1");
    if (!write.is_ok()) return write.status();
    write->bind(1, run);
    return write->run();
  });
  if (!done.is_ok()) return done;
  return before;
}

Status put_down(Database& db, std::int64_t run) {
  return in_transaction(db, [&]() -> Status {
    auto stmt = db.prepare("UPDATE verify_runs SET taken_up = 0 WHERE run_id = ?1 AND state = 'reading'");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run);
    return stmt->run();
  });
}

Result<json> run_json(Database& db, std::int64_t run) {
  auto stmt = db.prepare(
      "SELECT v.state, v.total, v.checked, v.gone, v.replaced, v.visible, v.unchanged, v.started_at, "
      "v.finished_at, v.error, lr.run_id FROM ledger_runs lr LEFT JOIN verify_runs v ON v.run_id = lr.run_id "
      "WHERE lr.run_id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  Status error;
  if (!stmt->step(&error)) {
    if (!error.is_ok()) return error;
    return Status::error(ErrorKind::kNotFound, "There is no run " + std::to_string(run) + " in the ledger.");
  }
  auto text = [&](int i) { return stmt->column_is_null(i) ? json(nullptr) : json(stmt->column_text(i)); };
  if (stmt->column_is_null(0)) return json{{"runId", run}, {"state", "none"}};
  const std::int64_t gone = stmt->column_int(3), replaced = stmt->column_int(4);
  const std::int64_t visible = stmt->column_int(5), unchanged = stmt->column_int(6);
  return json{{"runId", run},
              {"state", stmt->column_text(0)},
              {"total", stmt->column_int(1)},
              {"checked", stmt->column_int(2)},
              {"verified", gone + replaced},
              {"gone", gone},
              {"replaced", replaced},
              {"stillVisible", visible},
              {"unchanged", unchanged},
              {"startedAt", text(7)},
              {"finishedAt", text(8)},
              {"error", text(9)}};
}

Result<json> failed_items(Database& db, std::int64_t run, std::int64_t from, int limit) {
  auto stmt = db.prepare(
      "SELECT vi.position, vi.item_id, vi.verdict, li.item_json FROM verify_items vi "
      "JOIN ledger_items li ON li.run_id = vi.run_id AND li.position = vi.position "
      "WHERE vi.run_id = ?1 AND vi.position >= ?2 AND vi.verdict IN ('visible', 'unchanged') "
      "ORDER BY vi.position LIMIT ?3");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, from).bind(3, std::int64_t{limit});
  json items = json::array();
  std::int64_t last = -1;
  Status error;
  while (stmt->step(&error)) {
    last = stmt->column_int(0);
    items.push_back({{"position", last},
                     {"itemId", stmt->column_text(1)},
                     {"verdict", stmt->column_text(2)},
                     {"item", parse_stored(stmt->column_text(3))}});
  }
  if (!error.is_ok()) return error;
  const bool more = static_cast<int>(items.size()) == limit;
  return json{{"items", std::move(items)}, {"next", more ? json(last + 1) : json(nullptr)}};
}

Result<std::vector<Changed>> changed_batch(Database& db, const std::string& account, const std::string& after_id,
                                           int limit) {
  auto stmt = db.prepare(
      "SELECT c.item_id, c.run_id, c.position, c.expect, c.text, json_extract(li.item_json, '$.body') "
      "FROM changed_items c LEFT JOIN ledger_items li ON li.run_id = c.run_id AND li.position = c.position "
      "WHERE c.account = ?1 AND c.item_id > ?2 ORDER BY c.item_id LIMIT ?3");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account).bind(2, after_id).bind(3, std::int64_t{limit});
  std::vector<Changed> out;
  Status error;
  while (stmt->step(&error)) {
    Changed c;
    c.expect.item_id = stmt->column_text(0);
    c.run_id = stmt->column_int(1);
    c.position = stmt->column_is_null(2) ? -1 : stmt->column_int(2);
    c.expect.gone = stmt->column_text(3) == "gone";
    c.expect.text = text_or_none(*stmt, 4);
    c.expect.original = text_or_none(*stmt, 5);
    out.push_back(std::move(c));
  }
  if (!error.is_ok()) return error;
  return out;
}

Result<std::int64_t> changed_count(Database& db, const std::string& account) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM changed_items WHERE account = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account);
  Status error;
  if (!stmt->step(&error)) return error.is_ok() ? Result<std::int64_t>(std::int64_t{0}) : Result<std::int64_t>(error);
  return stmt->column_int(0);
}

Result<json> ledger_item(Database& db, std::int64_t run, std::int64_t position) {
  auto stmt = db.prepare("SELECT item_json FROM ledger_items WHERE run_id = ?1 AND position = ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, position);
  Status error;
  if (stmt->step(&error)) return parse_bounded(stmt->column_text(0));
  if (!error.is_ok()) return error;
  return json(nullptr);
}

}  // namespace tidora::service::verify
