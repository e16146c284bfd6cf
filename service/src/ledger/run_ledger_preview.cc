// RunLedger: the items of a preview. A preview changes nothing, so its items take no step (every
// step of a preview's item is refused, see run_ledger_items.cc); the page checks them itself, many
// at a time, and the ledger keeps how far it got, so a preview survives a reload or a restart of
// the service as any run does. One request and one transaction for a slice of any size.
#include "ledger/ledger_rows.h"
#include "ledger/run_ledger.h"

namespace tidora::service::ledger {

using store::Database;
using store::Transaction;
namespace {

using nlohmann::json;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

Result<std::int64_t> count_waiting_before(Database& db, std::int64_t run, std::int64_t upto) {
  auto stmt = db.reuse("SELECT COUNT(*) FROM ledger_items WHERE run_id = ?1 AND position < ?2 AND state = 'waiting'");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, run).bind(2, upto);
  Status error;
  if (!stmt->step(&error)) return error.is_ok() ? internal_error("Local history failed: no count") : error;
  return stmt->column_int(0);
}

Status mark_checked(Database& db, std::int64_t run, std::int64_t upto, std::int64_t n, const std::string& now,
                    std::int64_t active_ms) {
  auto items = db.reuse(
      "UPDATE ledger_items SET state = 'checked', finished = 1, updated_at = ?1 "
      "WHERE run_id = ?2 AND position < ?3 AND state = 'waiting'");
  if (!items.is_ok()) return items.status();
  items->bind(1, now).bind(2, run).bind(3, upto);
  if (auto s = items->run(); !s.is_ok()) return s;
  auto counters = db.reuse(
      "UPDATE ledger_runs SET n_waiting = n_waiting - ?1, n_checked = n_checked + ?1, n_finished = n_finished + ?1, "
      "updated_at = ?2, active_ms = MAX(active_ms, ?3) WHERE run_id = ?4");
  if (!counters.is_ok()) return counters.status();
  counters->bind(1, n).bind(2, now).bind(3, active_ms).bind(4, run);
  if (auto s = counters->run(); !s.is_ok()) return s;
  auto totals = db.reuse("UPDATE runs SET matched = matched + ?1, recorded_at = ?2 WHERE id = ?3");
  if (!totals.is_ok()) return totals.status();
  totals->bind(1, n).bind(2, now).bind(3, run);
  return totals->run();
}

}  // namespace

Result<json> RunLedger::check_items(std::int64_t run, const std::string& driver, std::int64_t upto,
                                    std::int64_t active_ms) {
  if (upto < 0) return bad_input("`upto` must be a position of the run.");
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
    if (!r->preview) return conflict("Only a preview's items are checked without a change; this run changes them.");
    if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
    if (upto > r->total)
      return bad_input("Run " + std::to_string(run) + " has only " + std::to_string(r->total) + " items.");
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    auto n = count_waiting_before(db, run, upto);
    if (!n.is_ok()) return n.status();
    if (*n > 0) {
      if (auto s = mark_checked(db, run, upto, *n, now, active_ms); !s.is_ok()) return s;
    }
    if (auto s = tx.commit(); !s.is_ok()) return s;
    auto head = ledger::head_json(db, run);
    if (!head.is_ok()) return head.status();
    return json{{"run", std::move(*head)}};
  });
  if (out.is_ok()) count_write(**history);
  return out;
}

}  // namespace tidora::service::ledger
