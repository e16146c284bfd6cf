/*
 * Keeps a cleanup run's records in step over three tables: `runs` holds the job and its lasting
 * totals, `ledger_runs` the state and counters under the same id, and `ledger_items` a row for
 * each position. A new run passes refuse_if_unfinished, then create_run writes its two head rows
 * with the items still to be added. For a step, item_at or working_item reads the run and item,
 * and move_item takes those rows and works out the counter changes from the old state in them, so
 * they must still be current when it runs. A failure is returned at once with the earlier writes
 * left in place, so undoing them falls to the caller's transaction.
 */
#include "ledger/ledger_rows.h"
#include "core/json_depth.h"

#include <set>

namespace tidora::service::ledger {

using store::Database;
using store::Statement;
namespace {

using nlohmann::json;

// Each word here must have an `n_` counter column in `ledger_runs`, because move_item builds the
// column name from it ("failed" gives `n_failed`).
const std::set<std::string> kStates = {"waiting", "copied", "replaced", "deleted", "skipped", "failed", "checked"};

Status not_found(const std::string& what) { return Status::error(ErrorKind::kNotFound, what); }

// Steps `stmt` to its one row: ok when a row is ready, the database's failure, or not found.
Status one_row(Statement& stmt, const std::string& missing) {
  // step() answers false both when there is no row and when the read fails, and only `error` tells
  // them apart. It is tested before the not-found answer, so that a failing database is not
  // reported as a missing run.
  Status error;
  if (stmt.step(&error)) return Status::ok();
  if (!error.is_ok()) return error;
  return not_found(missing);
}

std::string no_run(std::int64_t run) { return "There is no run " + std::to_string(run) + " in the ledger."; }

}  // namespace

// The inner join needs the run's row in both tables: an id that only `runs` knows is answered as
// not found.
Result<RunRow> run_row(Database& db, std::int64_t run) {
  auto stmt = db.reuse(
      "SELECT l.state, r.action, l.saves_copies, l.total, l.n_finished, r.dry_run FROM ledger_runs l "
      "JOIN runs r ON r.id = l.run_id WHERE l.run_id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  if (auto s = one_row(*stmt, no_run(run)); !s.is_ok()) return s;
  return RunRow{stmt->column_text(0), stmt->column_text(1), stmt->column_int(2) != 0,
                stmt->column_int(3),  stmt->column_int(4),  stmt->column_int(5) != 0};
}

Result<ItemRow> item_row(Database& db, std::int64_t run, std::int64_t position) {
  // The eighth column is `editable`: for a post whose `is_self` is JSON false, which extracts as
  // 0, the test is NOT (1 AND 1), so 0; an item of another type gives NOT (0 AND ...), so 1. The
  // columns are read by position below, so a new one goes at the end or moves the others.
  auto stmt = db.reuse(
      "SELECT item_id, state, finished, copy_seq IS NOT NULL, replaced_at IS NOT NULL, deleted_at IS NOT NULL, "
      "COALESCE(sending, ''), NOT (json_extract(item_json, '$.type') = 'post' AND "
      "json_extract(item_json, '$.raw.is_self') = 0), "
      "CASE WHEN json_extract(item_json, '$.type') IN ('vote', 'saved', 'hidden') THEN json_extract(item_json, "
      "'$.type') ELSE '' END, COALESCE(json_extract(item_json, '$.remoteId'), '') "
      "FROM ledger_items WHERE run_id = ?1 AND position = ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, position);
  std::string missing = "Run " + std::to_string(run) + " has no item at position " + std::to_string(position) + ".";
  if (auto s = one_row(*stmt, missing); !s.is_ok()) return s;
  return ItemRow{stmt->column_text(0),     stmt->column_text(1),     stmt->column_int(2) != 0, stmt->column_int(3) != 0,
                 stmt->column_int(4) != 0, stmt->column_int(5) != 0, stmt->column_text(6),     stmt->column_int(7) != 0,
                 stmt->column_text(8),     stmt->column_text(9)};
}

// The run is read first, so an unknown run is answered with the run's own message and not as a
// missing item.
Result<ItemAt> item_at(Database& db, std::int64_t run, std::int64_t position) {
  auto r = run_row(db, run);
  if (!r.is_ok()) return r.status();
  auto item = item_row(db, run, position);
  if (!item.is_ok()) return item.status();
  return ItemAt{std::move(*r), std::move(*item)};
}

// The state is checked only after both rows are read: a position that does not exist is not found
// even when the run is paused, and the conflict message can name the state.
Result<ItemAt> working_item(Database& db, std::int64_t run, std::int64_t position) {
  auto at = item_at(db, run, position);
  if (!at.is_ok()) return at.status();
  if (at->run.state != "working") {
    return Status::error(ErrorKind::kConflict,
                         "Run " + std::to_string(run) + " is " + at->run.state + ", not working.");
  }
  return at;
}

Result<nlohmann::json> head_json(Database& db, std::int64_t run) {
  auto stmt = db.reuse(
      "SELECT l.state, l.total, l.saves_copies, l.retry_of, l.started_at, l.updated_at, l.finished_at, l.active_ms, "
      "l.n_waiting, l.n_copied, l.n_replaced, l.n_deleted, l.n_skipped, l.n_failed, l.n_finished, "
      "r.job_id, r.account_id, r.action, r.job_json, l.n_checked, r.dry_run FROM ledger_runs l "
      "JOIN runs r ON r.id = l.run_id "
      "WHERE l.run_id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run);
  if (auto s = one_row(*stmt, no_run(run)); !s.is_ok()) return s;
  // Both branches are wrapped in json because the two sides of ?: need one type. A null column
  // stays null in the answer instead of turning into text.
  auto text_or_null = [&](int i) { return stmt->column_is_null(i) ? json(nullptr) : json(stmt->column_text(i)); };
  // `done` comes from `n_finished`, not from adding up state counters, because whether a state is
  // final depends on the action: a copied item is done in an archive run but not in a delete run.
  // With 10 items and 4 finished, `remaining` is 6, failed ones included.
  std::int64_t total = stmt->column_int(1), done = stmt->column_int(14);
  return json{
      {"runId", run},
      {"state", stmt->column_text(0)},
      {"total", total},
      {"done", done},
      {"remaining", total - done},
      {"savesCopies", stmt->column_int(2) != 0},
      {"retryOf", stmt->column_is_null(3) ? json(nullptr) : json(stmt->column_int(3))},
      {"startedAt", stmt->column_text(4)},
      {"updatedAt", stmt->column_text(5)},
      {"finishedAt", text_or_null(6)},
      {"activeMs", stmt->column_int(7)},
      {"counts",
       {{"waiting", stmt->column_int(8)},
        {"copied", stmt->column_int(9)},
        {"replaced", stmt->column_int(10)},
        {"deleted", stmt->column_int(11)},
        {"skipped", stmt->column_int(12)},
        {"failed", stmt->column_int(13)},
        {"checked", stmt->column_int(19)}}},
      {"preview", stmt->column_int(20) != 0},
      {"jobId", stmt->column_text(15)},
      {"accountId", stmt->column_text(16)},
      {"action", stmt->column_text(17)},
      {"job", parse_stored(stmt->column_text(18))},
  };
}

Status set_sending(Database& db, std::int64_t run, std::int64_t position, const std::string& what) {
  auto stmt = db.reuse("UPDATE ledger_items SET sending = ?1 WHERE run_id = ?2 AND position = ?3");
  if (!stmt.is_ok()) return stmt.status();
  // No change under way is stored as NULL, not as empty text; item_row's COALESCE turns it back
  // into the empty string.
  if (what.empty())
    stmt->bind_null(1);
  else
    stmt->bind(1, what);
  stmt->bind(2, run).bind(3, position);
  return stmt->run();
}

// For 2 rows the values are "(?1, ?2, ?3, ?4), (?1, ?5, ?6, ?7)": row i starts at ?(2 + 3i), so
// the caller binds 1 + 3 * rows values in all. `rows` must be at least 1, since VALUES with
// nothing after it is not valid SQL.
std::string insert_rows_sql(const std::string& table_and_columns, size_t rows) {
  std::string sql = "INSERT INTO " + table_and_columns + " VALUES ";
  for (size_t i = 0; i < rows; ++i) {
    sql += (i ? ", (?1, ?" : "(?1, ?") + std::to_string(2 + 3 * i) + ", ?" + std::to_string(3 + 3 * i) + ", ?" +
           std::to_string(4 + 3 * i) + ")";
  }
  return sql;
}

Status refuse_if_unfinished(Database& db, const std::string& account_id, const Driven& driven, std::int64_t except,
                            bool others_only) {
  auto stmt = db.reuse(
      "SELECT l.run_id, l.state, r.account_id FROM ledger_runs l JOIN runs r ON r.id = l.run_id "
      "WHERE l.state IN ('working', 'paused') AND l.run_id != ?1 ORDER BY l.run_id DESC");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, except);
  std::optional<std::int64_t> blocking;
  std::string blocking_account;
  Status error;
  while (stmt->step(&error)) {
    const std::int64_t run = stmt->column_int(0);
    const std::string state = stmt->column_text(1), account = stmt->column_text(2);
    const bool same = account == account_id;
    // A run of the same account blocks whether working or paused, unless `others_only` is set. A
    // run of another account blocks only when it is working and driven, so its paused run 7 and
    // its working but undriven run 8 are both passed over. `driven` is asked last, and just for
    // working runs of other accounts.
    if ((same && !others_only) || (!same && state == "working" && driven(run))) {
      blocking = run;
      blocking_account = account;
      break;
    }
  }
  // The loop also ends when a read fails. Without this check that would look like no blocking run,
  // and a second run could start.
  if (!error.is_ok()) return error;
  if (!blocking) return Status::ok();
  // The count is only an addition to the message: if the head cannot be read, the refusal still
  // goes out without it.
  auto head = head_json(db, *blocking);
  std::string done = head.is_ok() ? " (" + std::to_string((*head)["done"].get<std::int64_t>()) + " of " +
                                        std::to_string((*head)["total"].get<std::int64_t>()) + " items done)"
                                  : "";
  if (blocking_account != account_id) {
    const std::string prefix = "reddit-live:";
    const std::string who =
        blocking_account.rfind(prefix, 0) == 0 ? "u/" + blocking_account.substr(prefix.size()) : blocking_account;
    Status refused = Status::error(ErrorKind::kConflict,
                                   "A cleanup run of " + who + " is working now" + done +
                                       ". Tidora runs one cleanup at a time: pause it or let it finish first.");
    return refused;
  }
  return Status::error(ErrorKind::kConflict, "Another cleanup run is not finished yet" + done +
                                                 ". Resume or stop it before starting a new one.");
}

// `job` must already be checked: operator[] on a const json needs the key to exist, and
// get<std::string> throws on another type. The text in `job_text` is what gets stored, and
// head_json later reads the job back from it.
Result<std::int64_t> create_run(Database& db, const json& job, std::string_view job_text, std::int64_t total,
                                std::optional<std::int64_t> retry_of, const std::string& now, const Driven& driven) {
  if (auto s = refuse_if_unfinished(db, job["filters"]["accountId"].get<std::string>(), driven); !s.is_ok()) return s;
  std::string action = job["action"].get<std::string>();
  bool preview = job.value("dryRun", false);
  // A preview saves no copies: it only checks its items.
  bool saves = !preview && (job.value("archiveFirst", false) || action == "archive");
  // The totals start at 0 and move_item adds to them as items move. Note that ?6, the preview
  // flag, stands fourth in the list, ahead of ?4 and ?5.
  auto insert_run = db.reuse(
      "INSERT INTO runs (job_id, account_id, action, dry_run, matched, archived, edited, deleted, skipped, "
      "recorded_at, job_json, summary_json) VALUES (?1, ?2, ?3, ?6, 0, 0, 0, 0, 0, ?4, ?5, '{}')");
  if (!insert_run.is_ok()) return insert_run.status();
  insert_run->bind(1, job["id"].get<std::string>()).bind(2, job["filters"]["accountId"].get<std::string>());
  insert_run->bind(3, action).bind(4, now).bind(5, job_text).bind(6, std::int64_t{preview});
  if (auto s = insert_run->run(); !s.is_ok()) return s;
  // Read before the next insert, which can change the connection's last id. `ledger_runs` takes
  // the same id, and the joins depend on that.
  std::int64_t id = db.last_insert_id();
  // ?2 fills both `total` and `n_waiting`, because each item starts out waiting: 50 items give 50
  // and 50. The caller must therefore add exactly `total` items, or the counters will not match
  // the rows.
  auto insert_head = db.reuse(
      "INSERT INTO ledger_runs (run_id, state, total, saves_copies, retry_of, started_at, updated_at, n_waiting) "
      "VALUES (?1, 'working', ?2, ?3, ?4, ?5, ?5, ?2)");
  if (!insert_head.is_ok()) return insert_head.status();
  insert_head->bind(1, id).bind(2, total).bind(3, std::int64_t{saves});
  if (retry_of)
    insert_head->bind(4, *retry_of);
  else
    insert_head->bind_null(4);
  insert_head->bind(5, now);
  if (auto s = insert_head->run(); !s.is_ok()) return s;
  return id;
}

// The state test in the WHERE keeps a run that has already ended from getting a new finish time.
// Items and counters are left as they stand.
Status stop_unreadable(Database& db, std::int64_t run, const std::string& now) {
  auto stmt = db.reuse(
      "UPDATE ledger_runs SET state = 'stopped', updated_at = ?1, finished_at = ?1 WHERE run_id = ?2 AND state IN "
      "('working', 'paused')");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, now).bind(2, run);
  return stmt->run();
}

// An empty `account_id` makes the first half of the OR true, so runs of any account match. Finding
// none is a normal answer, an empty optional, not an error.
Result<std::optional<std::int64_t>> unfinished_run(Database& db, const std::string& account_id) {
  auto stmt = db.reuse(
      "SELECT l.run_id FROM ledger_runs l JOIN runs r ON r.id = l.run_id WHERE l.state IN ('working', 'paused') "
      "AND (?1 = '' OR r.account_id = ?1) ORDER BY l.run_id DESC LIMIT 1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, account_id);
  Status error;
  if (stmt->step(&error)) return std::optional<std::int64_t>(stmt->column_int(0));
  if (!error.is_ok()) return error;
  return std::optional<std::int64_t>();
}

// The order of the tests matters: skipped and checked finish an item and failed and waiting do
// not, whatever the action, and only then does the action decide. A replaced item is finished in
// an edit run, but in an editDelete run it still waits for its delete. The archive line accepts
// any state left over, so move_item checks the state against kStates first.
bool finishes(const std::string& action, const std::string& state) {
  if (state == "skipped" || state == "checked") return true;
  if (state == "failed" || state == "waiting") return false;
  if (action == "archive") return true;  // a saved copy is all an archive run does
  if (action == "edit") return state == "replaced" || state == "deleted";
  return state == "deleted";
}

Status move_item(Database& db, std::int64_t run, std::int64_t position, const RunRow& r, const ItemRow& item,
                 const Move& move, const std::string& now, std::int64_t active_ms) {
  if (!kStates.count(move.to) || !kStates.count(item.state)) return internal_error("Unknown ledger state.");
  bool finished = finishes(r.action, move.to);
  // The texts of these statements come from a few fixed words, so each is prepared once and kept.
  std::string sql = "UPDATE ledger_items SET state = ?1, finished = ?2, reason = ?3, transient = ?4, updated_at = ?5" +
                    std::string(move.copy_seq ? ", copy_seq = ?6" : "") +
                    (move.time_column.empty() ? "" : ", " + move.time_column + " = ?5") +
                    " WHERE run_id = ?7 AND position = ?8";
  // `copy_seq` and the time column appear in the text only when the move sets them, so a later
  // move to failed leaves them filled and item_row still reports the copy or the replacement. ?6
  // keeps its number when it is left out, which SQLite allows, so the others never need
  // renumbering.
  auto update = db.reuse(sql);
  if (!update.is_ok()) return update.status();
  update->bind(1, move.to).bind(2, std::int64_t{finished});
  if (move.reason.empty())
    update->bind_null(3);
  else
    update->bind(3, move.reason);
  update->bind(4, std::int64_t{move.transient}).bind(5, now);
  if (move.copy_seq) update->bind(6, *move.copy_seq);
  update->bind(7, run).bind(8, position);
  if (auto s = update->run(); !s.is_ok()) return s;

  // The change is 1, 0 or -1: waiting to deleted gives 1, failed to failed 0, and a skipped item
  // put back to waiting -1.
  std::int64_t finished_delta = std::int64_t{finished} - std::int64_t{item.finished};
  std::string counters = "UPDATE ledger_runs SET updated_at = ?1, n_finished = n_finished + ?2";
  // An item can move to the state it already has, such as a retry that fails again. SQLite uses
  // only the last of two assignments to one column, so without this test `n_failed` would grow by
  // 1 though the number of failed items is the same.
  if (move.to != item.state)
    counters += ", n_" + item.state + " = n_" + item.state + " - 1, n_" + move.to + " = n_" + move.to + " + 1";
  // MAX keeps the active time from going back: with 5000 stored, a report of 3000 leaves 5000. At
  // 0 or less the clause is left out, and ?3 is then not bound either.
  counters += active_ms > 0 ? ", active_ms = MAX(active_ms, ?3)" : "";
  counters += " WHERE run_id = ?4";
  auto c = db.reuse(counters);
  if (!c.is_ok()) return c.status();
  c->bind(1, now).bind(2, finished_delta);
  if (active_ms > 0) c->bind(3, active_ms);
  c->bind(4, run);
  if (auto s = c->run(); !s.is_ok()) return s;

  // The recorded run's totals, so the account's counters and last run are current at once.
  auto totals = db.reuse(
      "UPDATE runs SET archived = archived + ?1, edited = edited + ?2, deleted = deleted + ?3, "
      "skipped = skipped + ?4, matched = matched + ?5, recorded_at = ?6 WHERE id = ?7");
  if (!totals.is_ok()) return totals.status();
  // These totals count arrivals in a state and are not lowered when the item moves on, unlike the
  // `n_` counters: an item replaced and then deleted adds 1 to `edited` and 1 to `deleted`, while
  // `n_replaced` is back where it was. `matched` follows the finished change instead, so it can
  // also go down.
  bool changed = move.to != item.state;
  totals->bind(1, std::int64_t{changed && move.to == "copied"});
  totals->bind(2, std::int64_t{changed && move.to == "replaced"});
  totals->bind(3, std::int64_t{changed && move.to == "deleted"});
  totals->bind(4, std::int64_t{changed && move.to == "skipped"});
  totals->bind(5, finished_delta).bind(6, now).bind(7, run);
  return totals->run();
}

}  // namespace tidora::service::ledger
