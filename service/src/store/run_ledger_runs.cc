// RunLedger: a run's own states (paused, finished, stopped) and the reads of runs and items.
#include "store/ledger_rows.h"
#include "store/run_ledger.h"

namespace tidora::service::store {
namespace {

using nlohmann::json;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

Status set_state(Database& db, std::int64_t run, const std::string& state, const std::string& now,
                 std::int64_t active_ms, bool ends) {
  auto stmt = db.prepare("UPDATE ledger_runs SET state = ?1, updated_at = ?2, active_ms = MAX(active_ms, ?3)" +
                         std::string(ends ? ", finished_at = ?2" : "") + " WHERE run_id = ?4");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, state).bind(2, now).bind(3, active_ms).bind(4, run);
  return stmt->run();
}

}  // namespace

Result<json> RunLedger::pause(std::int64_t run, const std::string& driver, std::int64_t active_ms) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
  auto set = (*history)->locked([&](Database& db) -> Status {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
    return set_state(db, run, "paused", iso_utc(clock_.now()), active_ms, false);
  });
  if (!set.is_ok()) return set;
  {
    std::lock_guard lock(leases_mu_);
    leases_.erase(run);
  }
  auto h = head(run);
  if (!h.is_ok()) return h.status();
  return json{{"run", std::move(*h)}};
}

Result<json> RunLedger::finish(std::int64_t run, const std::string& driver, std::int64_t active_ms, const json& summary,
                               const json& logs) {
  if (!summary.is_object()) return bad_input("`summary` must be an object.");
  if (!logs.is_array()) return bad_input("`logs` must be a list.");
  for (size_t i = 0; i < logs.size(); ++i) {
    if (!logs[i].is_object()) return bad_input("`logs[" + std::to_string(i) + "]` must be an object.");
  }
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
  auto set = (*history)->locked([&](Database& db) -> Status {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    if (auto s = set_state(db, run, "finished", iso_utc(clock_.now()), active_ms, true); !s.is_ok()) return s;
    auto keep = db.prepare("UPDATE runs SET summary_json = ?1 WHERE id = ?2");
    if (!keep.is_ok()) return keep.status();
    keep->bind(1, summary.dump()).bind(2, run);
    if (auto s = keep->run(); !s.is_ok()) return s;
    auto insert_log = db.prepare("INSERT INTO job_logs (run_id, entry_json) VALUES (?1, ?2)");
    if (!insert_log.is_ok()) return insert_log.status();
    for (const auto& entry : logs) {
      insert_log->bind(1, run).bind(2, entry.dump());
      if (auto s = insert_log->run(); !s.is_ok()) return s;
    }
    return tx.commit();
  });
  if (!set.is_ok()) return set;
  {
    std::lock_guard lock(leases_mu_);
    leases_.erase(run);
  }
  (*history)->request_checkpoint();
  auto h = head(run);
  if (!h.is_ok()) return h.status();
  auto copies = (*history)->saved_copies(200);
  if (!copies.is_ok()) return copies.status();
  auto entries = (*history)->job_logs(100);
  if (!entries.is_ok()) return entries.status();
  return json{{"run", std::move(*h)}, {"archiveRecords", std::move(*copies)}, {"logs", std::move(*entries)}};
}

Result<json> RunLedger::stop(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto set = (*history)->locked([&](Database& db) -> Status {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    if (r->state == "finished" || r->state == "stopped")
      return conflict("Run " + std::to_string(run) + " has already " + r->state + ".");
    return set_state(db, run, "stopped", iso_utc(clock_.now()), 0, true);
  });
  if (!set.is_ok()) return set;
  {
    std::lock_guard lock(leases_mu_);
    leases_.erase(run);
  }
  auto h = head(run);
  if (!h.is_ok()) return h.status();
  return json{{"run", std::move(*h)}};
}

Result<json> RunLedger::head(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) { return ledger::head_json(db, run); });
}

Result<json> RunLedger::unfinished() {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) -> Result<json> {
    auto open = ledger::unfinished_run(db);
    if (!open.is_ok()) return open.status();
    if (!*open) return json{{"run", nullptr}};
    auto h = ledger::head_json(db, **open);
    if (!h.is_ok()) return h.status();
    return json{{"run", std::move(*h)}};
  });
}

Result<json> RunLedger::recent(int limit) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) -> Result<json> {
    auto stmt = db.prepare("SELECT run_id FROM ledger_runs ORDER BY run_id DESC LIMIT ?1");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, std::int64_t{limit});
    std::vector<std::int64_t> ids;
    Status error;
    while (stmt->step(&error)) ids.push_back(stmt->column_int(0));
    if (!error.is_ok()) return error;
    json runs = json::array();
    for (auto id : ids) {
      auto h = ledger::head_json(db, id);
      if (!h.is_ok()) return h.status();
      runs.push_back(std::move(*h));
    }
    return json{{"runs", std::move(runs)}};
  });
}

Result<json> RunLedger::items(std::int64_t run, const std::string& which, std::int64_t from, int limit) {
  std::string where;
  if (which == "open")
    where = " AND finished = 0";
  else if (which == "skipped")
    where = " AND state = 'skipped'";
  else if (which == "failed")
    where = " AND state = 'failed'";
  else if (which == "retryable")
    where = " AND state = 'failed' AND transient = 1";
  else if (which != "all")
    return bad_input("`which` must be all, open, skipped, failed or retryable, not \"" + which + "\".");
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) -> Result<json> {
    if (auto r = ledger::run_row(db, run); !r.is_ok()) return r.status();
    auto stmt = db.prepare(
        "SELECT position, item_id, state, reason, transient, copied_at, replaced_at, deleted_at, updated_at, item_json "
        "FROM ledger_items WHERE run_id = ?1 AND position >= ?2" +
        where + " ORDER BY position LIMIT ?3");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run).bind(2, from).bind(3, std::int64_t{limit});
    json out = json::array();
    std::int64_t last = -1;
    Status error;
    auto text_or_null = [&](int i) { return stmt->column_is_null(i) ? json(nullptr) : json(stmt->column_text(i)); };
    while (stmt->step(&error)) {
      last = stmt->column_int(0);
      out.push_back(json{{"position", last},
                         {"itemId", stmt->column_text(1)},
                         {"state", stmt->column_text(2)},
                         {"reason", text_or_null(3)},
                         {"transient", stmt->column_int(4) != 0},
                         {"copiedAt", text_or_null(5)},
                         {"replacedAt", text_or_null(6)},
                         {"deletedAt", text_or_null(7)},
                         {"updatedAt", text_or_null(8)},
                         {"item", json::parse(stmt->column_text(9), nullptr, false)}});
    }
    if (!error.is_ok()) return error;
    bool more = static_cast<int>(out.size()) == limit;
    return json{{"items", std::move(out)}, {"next", more ? json(last + 1) : json(nullptr)}};
  });
}

}  // namespace tidora::service::store
