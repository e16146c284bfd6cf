/*
 * Keeps the records of the read-back in the history and joins them with the ledger's rows.
 * changed_items holds the latest change per account and item, verify_runs the state, counts and
 * last position of a run, and verify_items its verdicts. A run is picked by next_run and opened by
 * begin_run, then alternates between run_batch and record_verdicts until end_run closes it; the
 * stored position lets it resume after a restart. The check of everything pages through
 * changed_items instead and stores no verdicts here. Each write runs in its own transaction.
 */
#include "verify/verify_store.h"

#include <set>

#include "core/json_depth.h"
#include "ledger/ledger_rows.h"
#include "ledger/run_changes.h"

namespace tidora::service::verify {
namespace {

using nlohmann::json;
using store::Database;
using store::Transaction;

// Only a prefix at the very start counts: "t1_abc" and "t3_abc" pass. Ledger rows with other ids
// can't be looked up on Reddit, and run_batch leaves them out.
bool is_reddit_item(const std::string& id) { return id.rfind("t1_", 0) == 0 || id.rfind("t3_", 0) == 0; }

// Keeps null apart from an empty text: null means the text isn't known, and judge then falls back
// to the original.
std::optional<std::string> text_or_none(store::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return std::nullopt;
  return stmt.column_text(column);
}

// Runs one write in its own transaction, so a file refused for writing is never written.
template <typename Work>
Status in_transaction(Database& db, Work&& work) {
  Transaction tx(&db);
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  // A failed step returns before the commit, so none of the steps in `work` is committed without
  // the others.
  if (auto s = work(); !s.is_ok()) return s;
  return tx.commit();
}

}  // namespace

// One row per account and item, so a later change takes the place of an earlier one. If run 5
// writes "x" and then deletes the item, the row says gone and keeps "x"; a delete in run 6 clears
// the text. The CASE can compare run ids although run_id is set in the same statement, because
// SQLite reads the old row's values on the right-hand side.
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
  // The ledger's ended runs a page at a time; the first whose reading has not begun or not ended.
  constexpr int kPage = 200;
  std::int64_t after = 0;
  for (;;) {
    auto ended = ledger::ended_runs(db, after, kPage);
    if (!ended.is_ok()) return ended.status();
    if (ended->empty()) return std::optional<std::int64_t>();
    // Picks the runs of this page that are finished or failed. The range from front to back relies
    // on ended_runs giving its ids in ascending order. With 3, 5 and 9 ended, 3 done and 5 still
    // reading, the set holds 3 and the answer is 5.
    auto stmt = db.prepare("SELECT run_id FROM verify_runs WHERE run_id BETWEEN ?1 AND ?2 AND state != 'reading'");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, ended->front()).bind(2, ended->back());
    std::set<std::int64_t> read;
    Status error;
    while (stmt->step(&error)) read.insert(stmt->column_int(0));
    // step returns false both at the end of the rows and on an error; only `error` tells them
    // apart. Without this test a failed query would make finished runs look unread.
    if (!error.is_ok()) return error;
    for (auto run : *ended) {
      if (!read.count(run)) return std::optional<std::int64_t>(run);
    }
    after = ended->back();
  }
}

// Serves a first reading and a resumed one alike. The insert is ignored when the run already has a
// row, so its total, counts and start time survive, and the position read afterwards is where the
// reading goes on.
Result<RunStart> begin_run(Database& db, std::int64_t run, const std::string& now) {
  RunStart out;
  auto account = ledger::run_account(db, run);
  if (!account.is_ok()) return account.status();
  out.account = std::move(*account);
  auto total = ledger::changed_count(db, run);
  if (!total.is_ok()) return total.status();
  auto begun = in_transaction(db, [&]() -> Status {
    auto stmt = db.prepare(
        "INSERT OR IGNORE INTO verify_runs (run_id, state, total, started_at) VALUES (?1, 'reading', ?2, ?3)");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run).bind(2, *total).bind(3, now);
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

// Looks at up to `limit` ledger rows after the position and returns those Reddit can answer for,
// which may be fewer or none. `last` is set to the last row looked at, left out or not, and stays
// at `after_position` only when there was none; verify_run takes that as the end of the run.
Result<std::vector<Changed>> run_batch(Database& db, std::int64_t run, std::int64_t after_position, int limit,
                                       std::int64_t* last) {
  auto account = ledger::run_account(db, run);
  if (!account.is_ok()) return account.status();
  auto items = ledger::changed_items(db, run, after_position, limit);
  if (!items.is_ok()) return items.status();
  // The text each change wrote, as noted when Reddit accepted it.
  auto written = db.prepare("SELECT text FROM changed_items WHERE account = ?1 AND item_id = ?2 AND run_id = ?3");
  if (!written.is_ok()) return written.status();
  std::vector<Changed> out;
  *last = after_position;
  for (auto& item : *items) {
    *last = item.position;
    if (!is_reddit_item(item.item_id)) continue;
    Changed c;
    c.run_id = run;
    c.position = item.position;
    c.expect.gone = item.deleted;
    c.expect.original = std::move(item.original);
    // The id is needed for this lookup, so it is moved into the result only afterwards.
    written->bind(1, *account).bind(2, item.item_id).bind(3, run);
    Status error;
    if (written->step(&error)) c.expect.text = text_or_none(*written, 0);
    if (!error.is_ok()) return error;
    // SQLite takes no new bindings on a statement that has been stepped until it is reset, so the
    // next item's lookup needs this.
    written->reset();
    c.expect.item_id = std::move(item.item_id);
    // A trace (a vote, a saved thing, a hidden post) is read back by the thing under it.
    c.expect.trace = std::move(item.trace);
    out.push_back(std::move(c));
  }
  return out;
}

// Stores the verdicts, the counts and the new position together. The counts are added to, not set,
// so a batch must never be stored twice; with the position in the same transaction, a service cut
// off midway either reads the whole batch again or goes on after it.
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
      // The index is the enum's value, so the four slots follow the order of Verdict: gone,
      // replaced, visible, unchanged. The binds below use the same order, and a reordered enum
      // would add to the wrong columns.
      counts[static_cast<int>(verdicts[i])] += 1;
    }
    // For a batch of 100 with 97 gone and 3 visible, checked grows by 100, gone by 97 and visible
    // by 3. taken_up goes back to 1, for the present start alone, because a stored batch is
    // progress and ends any row of interrupted readings.
    auto update = db.prepare(
        "UPDATE verify_runs SET checked = checked + ?1, gone = gone + ?2, replaced = replaced + ?3, "
        "visible = visible + ?4, unchanged = unchanged + ?5, upto = ?6, taken_up = 1 WHERE run_id = ?7");
    if (!update.is_ok()) return update.status();
    update->bind(1, static_cast<std::int64_t>(batch.size())).bind(2, counts[0]).bind(3, counts[1]);
    update->bind(4, counts[2]).bind(5, counts[3]).bind(6, last).bind(7, run);
    return update->run();
  });
}

// Any state other than "reading" takes the run out of next_run's choice, so a failed run isn't
// picked up again either. An empty `error` is stored as null, which run_json passes on as null.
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

// Counts the starts that began reading this run without storing a batch, and returns the count
// from before this one. The first start gets 0 and the second 1; if both were cut off, the third
// gets 2 and verify_run gives the run up.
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

// Resets the count on an orderly stop, so that only readings cut off without one add up. Runs that
// have ended are left alone by the state condition.
Status put_down(Database& db, std::int64_t run) {
  return in_transaction(db, [&]() -> Status {
    auto stmt = db.prepare("UPDATE verify_runs SET taken_up = 0 WHERE run_id = ?1 AND state = 'reading'");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run);
    return stmt->run();
  });
}

Result<json> run_json(Database& db, std::int64_t run) {
  // Asked first so that a run the ledger doesn't have is an error, while one that merely hasn't
  // been read yet gets the state "none" below.
  if (auto in_ledger = ledger::run_row(db, run); !in_ledger.is_ok()) return in_ledger.status();
  auto stmt = db.prepare(
      "SELECT state, total, checked, gone, replaced, visible, unchanged, started_at, finished_at, error "
      "FROM verify_runs WHERE run_id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  Status error;
  if (!stmt->step(&error)) {
    if (!error.is_ok()) return error;
    return json{{"runId", run}, {"state", "none"}};
  }
  auto text = [&](int i) { return stmt->column_is_null(i) ? json(nullptr) : json(stmt->column_text(i)); };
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
      "SELECT position, item_id, verdict FROM verify_items "
      "WHERE run_id = ?1 AND position >= ?2 AND verdict IN ('visible', 'unchanged') ORDER BY position LIMIT ?3");
  if (!stmt.is_ok()) return stmt.status();
  // `from` is itself included, which is why `next` is the last position plus one: after a full
  // page ending at position 41 the caller asks from 42.
  stmt->bind(1, run).bind(2, from).bind(3, std::int64_t{limit});
  json items = json::array();
  std::int64_t last = -1;
  Status error;
  while (stmt->step(&error)) {
    const std::int64_t position = stmt->column_int(0);
    // Every verdict is of an item of the ledger's run; one it no longer has is passed over.
    auto kept = ledger::item_text(db, run, position);
    if (!kept.is_ok()) return kept.status();
    if (!kept->has_value()) continue;
    last = position;
    items.push_back({{"position", last},
                     {"itemId", stmt->column_text(1)},
                     {"verdict", stmt->column_text(2)},
                     {"item", parse_stored(**kept)}});
  }
  if (!error.is_ok()) return error;
  const bool more = static_cast<int>(items.size()) == limit;
  return json{{"items", std::move(items)}, {"next", more ? json(last + 1) : json(nullptr)}};
}

// Pages by id rather than by offset, so changes noted while a check runs don't shift the pages.
// The caller passes the last id of the previous batch, and the ORDER BY must stay on that same
// column or items would be skipped.
Result<std::vector<Changed>> changed_batch(Database& db, const std::string& account, const std::string& after_id,
                                           int limit) {
  auto stmt = db.prepare(
      "SELECT item_id, run_id, position, expect, text FROM changed_items "
      "WHERE account = ?1 AND item_id > ?2 ORDER BY item_id LIMIT ?3");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account).bind(2, after_id).bind(3, std::int64_t{limit});
  std::vector<Changed> out;
  Status error;
  while (stmt->step(&error)) {
    Changed c;
    c.expect.item_id = stmt->column_text(0);
    c.run_id = stmt->column_int(1);
    // -1 stands for a change noted without a ledger position. Such a row has no original to look
    // up, so judge has only its text and the gone flag to go by.
    c.position = stmt->column_is_null(2) ? -1 : stmt->column_int(2);
    c.expect.gone = stmt->column_text(3) == "gone";
    c.expect.text = text_or_none(*stmt, 4);
    if (!stmt->column_is_null(2)) {
      auto original = ledger::item_original(db, c.run_id, c.position);
      if (!original.is_ok()) return original.status();
      c.expect.original = std::move(*original);
    }
    out.push_back(std::move(c));
  }
  if (!error.is_ok()) return error;
  return out;
}

// Counts items, not changes: one edited in run 5 and deleted in run 6 has a single row and counts
// once.
Result<std::int64_t> changed_count(Database& db, const std::string& account) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM changed_items WHERE account = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account);
  Status error;
  if (!stmt->step(&error)) return error.is_ok() ? Result<std::int64_t>(std::int64_t{0}) : Result<std::int64_t>(error);
  return stmt->column_int(0);
}

// Null when the ledger no longer has the text, so came_back can still list the item by its id and
// verdict.
Result<json> ledger_item(Database& db, std::int64_t run, std::int64_t position) {
  auto kept = ledger::item_text(db, run, position);
  if (!kept.is_ok()) return kept.status();
  return kept->has_value() ? parse_bounded(**kept) : json(nullptr);
}

}  // namespace tidora::service::verify
