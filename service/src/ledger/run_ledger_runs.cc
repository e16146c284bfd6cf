// RunLedger: a run's own states: paused by the person, finished (its log lines and summary kept),
// or stopped. Each ends the driver's lease.
#include "ledger/ledger_rows.h"
#include "ledger/run_ledger.h"

namespace tidora::service::ledger {

using store::Database;
using store::Transaction;
namespace {

using nlohmann::json;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

Status set_state(Database& db, std::int64_t run, const std::string& state, const std::string& now,
                 std::int64_t active_ms, bool ends) {
  auto stmt = db.reuse("UPDATE ledger_runs SET state = ?1, updated_at = ?2, active_ms = MAX(active_ms, ?3)" +
                       std::string(ends ? ", finished_at = ?2" : "") + " WHERE run_id = ?4");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, state).bind(2, now).bind(3, active_ms).bind(4, run);
  return stmt->run();
}

Status check_working(Database& db, std::int64_t run) {
  auto r = ledger::run_row(db, run);
  if (!r.is_ok()) return r.status();
  if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
  return Status::ok();
}

Status keep_summary_and_logs(Database& db, std::int64_t run, const json& summary, const json& logs) {
  auto keep = db.reuse("UPDATE runs SET summary_json = ?1 WHERE id = ?2");
  if (!keep.is_ok()) return keep.status();
  keep->bind(1, summary.dump()).bind(2, run);
  if (auto s = keep->run(); !s.is_ok()) return s;
  auto insert_log = db.reuse("INSERT INTO job_logs (run_id, entry_json) VALUES (?1, ?2)");
  if (!insert_log.is_ok()) return insert_log.status();
  for (const auto& entry : logs) {
    insert_log->bind(1, run).bind(2, entry.dump());
    if (auto s = insert_log->run(); !s.is_ok()) return s;
  }
  return Status::ok();
}

}  // namespace

Result<store::HistoryStore*> RunLedger::write_working(std::int64_t run, const std::string& driver,
                                                      const std::function<Status(Database&)>& write) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto written = (*history)->locked([&](Database& db) -> Status {
    if (auto r = ledger::run_row(db, run); !r.is_ok()) return r.status();
    if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
    if (auto s = check_working(db, run); !s.is_ok()) return s;
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    if (auto s = write(db); !s.is_ok()) return s;
    return tx.commit();
  });
  if (!written.is_ok()) return written;
  return *history;
}

Result<json> RunLedger::pause(std::int64_t run, const std::string& driver, std::int64_t active_ms) {
  auto set = write_working(
      run, driver, [&](Database& db) { return set_state(db, run, "paused", iso_utc(clock_.now()), active_ms, false); });
  if (!set.is_ok()) return set.status();
  return release(run);
}

Result<json> RunLedger::finish(std::int64_t run, const std::string& driver, std::int64_t active_ms, const json& summary,
                               const json& logs) {
  if (!summary.is_object()) return bad_input("`summary` must be an object.");
  if (!logs.is_array()) return bad_input("`logs` must be a list.");
  for (size_t i = 0; i < logs.size(); ++i) {
    if (!logs[i].is_object()) return bad_input("`logs[" + std::to_string(i) + "]` must be an object.");
  }
  auto history = write_working(run, driver, [&](Database& db) -> Status {
    if (auto s = set_state(db, run, "finished", iso_utc(clock_.now()), active_ms, true); !s.is_ok()) return s;
    return keep_summary_and_logs(db, run, summary, logs);
  });
  if (!history.is_ok()) return history.status();
  (*history)->request_checkpoint();
  auto out = release(run);
  if (!out.is_ok()) return out;
  auto copies = (*history)->saved_copies(200);
  if (!copies.is_ok()) return copies.status();
  auto entries = (*history)->job_logs(100);
  if (!entries.is_ok()) return entries.status();
  (*out)["archiveRecords"] = std::move(*copies);
  (*out)["logs"] = std::move(*entries);
  return out;
}

Result<json> RunLedger::stop(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto set = (*history)->locked([&](Database& db) -> Status {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    if (r->state == "finished" || r->state == "stopped")
      return conflict("Run " + std::to_string(run) + " has already " + r->state + ".");
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    if (auto s = set_state(db, run, "stopped", iso_utc(clock_.now()), 0, true); !s.is_ok()) return s;
    return tx.commit();
  });
  if (!set.is_ok()) return set;
  return release(run);
}

}  // namespace tidora::service::ledger
