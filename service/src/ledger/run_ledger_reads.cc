// RunLedger: the reads: a run's head, the unfinished run, the newest runs, and items page by page.
#include "core/json_depth.h"
#include "ledger/ledger_rows.h"
#include "ledger/run_ledger.h"

#include <cstdio>

namespace tidora::service::ledger {

using store::Database;

using nlohmann::json;

Result<json> RunLedger::head(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) { return ledger::head_json(db, run); });
}

Result<std::string> RunLedger::account_of(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](store::Database& db) -> Result<std::string> {
    auto stmt = db.reuse("SELECT account_id FROM runs WHERE id = ?1");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run);
    Status error;
    if (stmt->step(&error)) return stmt->column_text(0);
    if (!error.is_ok()) return error;
    return Status::error(ErrorKind::kNotFound, "There is no run " + std::to_string(run) + ".");
  });
}

Result<json> RunLedger::unfinished(const std::string& account_id) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    json skipped = json::array();
    // A run whose job cannot be read back (stored before its nesting was bounded) can never be
    // resumed: it is stopped, with what it did kept, and the page hears why instead of a crash.
    for (;;) {
      auto open = ledger::unfinished_run(db, account_id);
      if (!open.is_ok()) return open.status();
      if (!*open) break;
      auto h = ledger::head_json(db, **open);
      if (!h.is_ok()) return h.status();
      if ((*h)["job"].is_object()) {
        json out = {{"run", std::move(*h)}};
        if (!skipped.empty()) out["skipped"] = std::move(skipped);
        return out;
      }
      std::string reason = "Run " + std::to_string(**open) +
                           " cannot be resumed: its settings could not be read back, so Tidora stopped it. What it "
                           "did stays in its report.";
      Status stopped = ledger::stop_unreadable(db, **open, iso_utc(clock_.now()));
      std::fprintf(stderr, "tidora-api: %s\n", reason.c_str());
      skipped.push_back({{"runId", **open}, {"reason", reason}});
      if (!stopped.is_ok()) break;  // a history that takes no writes: answered all the same
    }
    json out = {{"run", nullptr}};
    if (!skipped.empty()) out["skipped"] = std::move(skipped);
    return out;
  });
  if (!out.is_ok() || !(*out)["run"].is_object()) return out;
  // Whether a page drove the run since this service started: a page that finds it so was reloaded;
  // one that does not finds a run left by a Tidora that stopped.
  std::lock_guard lock(leases_mu_);
  (*out)["run"]["driven"] = leases_.count((*out)["run"].value("runId", std::int64_t{-1})) > 0;
  return out;
}

Result<json> RunLedger::recent(int limit) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  return (*history)->locked([&](Database& db) -> Result<json> {
    std::vector<std::int64_t> ids;
    {
      auto stmt = db.reuse("SELECT run_id FROM ledger_runs ORDER BY run_id DESC LIMIT ?1");
      if (!stmt.is_ok()) return stmt.status();
      stmt->bind(1, std::int64_t{limit});
      Status error;
      while (stmt->step(&error)) ids.push_back(stmt->column_int(0));
      if (!error.is_ok()) return error;
    }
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
    auto stmt = db.reuse(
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
                         {"item", parse_stored(stmt->column_text(9))}});
    }
    if (!error.is_ok()) return error;
    bool more = static_cast<int>(out.size()) == limit;
    return json{{"items", std::move(out)}, {"next", more ? json(last + 1) : json(nullptr)}};
  });
}

}  // namespace tidora::service::ledger
