// RunLedger: registering a run, claiming one, and the driver leases that keep one page driving it.
#include "ledger/run_ledger.h"

#include <random>

#include "ledger/ledger_registration.h"
#include "ledger/ledger_rows.h"

namespace tidora::service::ledger {

using store::Database;
using store::HistoryHandle;
using store::HistoryStore;
using store::Transaction;
namespace {

using nlohmann::json;

// Items inserted by one statement when a run is registered: fewer statements to run, well inside
// SQLite's limit on bound values (three a row).
constexpr size_t kRowsPerInsert = 200;
constexpr std::uint64_t kWritesPerCheckpoint = 256;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

// Every item of run `run` in run order, many rows a statement.
Status insert_items(Database& db, std::int64_t run, std::string_view body, const ledger::Registration& r) {
  size_t total = r.items.size();
  for (size_t from = 0; from < total; from += kRowsPerInsert) {
    size_t rows = std::min(kRowsPerInsert, total - from);
    auto insert = db.reuse(ledger::insert_rows_sql("ledger_items (run_id, position, item_id, item_json)", rows));
    if (!insert.is_ok()) return insert.status();
    insert->bind(1, run);
    for (size_t i = 0; i < rows; ++i) {
      int at = static_cast<int>(2 + 3 * i);
      insert->bind(at, static_cast<std::int64_t>(from + i)).bind(at + 1, r.item_ids[from + i]);
      insert->bind(at + 2, r.items[from + i].of(body));
    }
    if (auto s = insert->run(); !s.is_ok()) return s;
  }
  return Status::ok();
}

}  // namespace

RunLedger::RunLedger(HistoryHandle& history, Clock& clock) : history_(history), clock_(clock) {}

std::string RunLedger::new_token() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out += kHex[rng() % 16];
  return out;
}

Status RunLedger::check_driver(std::int64_t run, const std::string& driver, bool begin_request) {
  std::lock_guard lock(leases_mu_);
  auto it = leases_.find(run);
  if (it == leases_.end()) {
    return Status::error(ErrorKind::kNotDriving,
                         "This page no longer drives run " + std::to_string(run) +
                             " (it was paused, stopped, or Tidora's service restarted). Resume it to go on.");
  }
  if (it->second.token != driver)
    return conflict("Another Tidora page took over this run, so this page stopped driving it.");
  it->second.last_seen = clock_.now();
  if (begin_request) it->second.in_flight += 1;
  return Status::ok();
}

bool RunLedger::hold_item(std::int64_t run, std::int64_t position) {
  std::lock_guard lock(leases_mu_);
  return held_items_.emplace(run, position).second;
}

void RunLedger::release_item(std::int64_t run, std::int64_t position) {
  std::lock_guard lock(leases_mu_);
  held_items_.erase({run, position});
}

void RunLedger::end_request(std::int64_t run) {
  std::lock_guard lock(leases_mu_);
  auto it = leases_.find(run);
  if (it == leases_.end()) return;
  if (it->second.in_flight > 0) it->second.in_flight -= 1;
  it->second.last_seen = clock_.now();
}

bool RunLedger::driven(std::int64_t run) {
  // Longer than any pause of a live page between steps that is not a request under way.
  constexpr auto kLately = std::chrono::seconds(90);
  std::lock_guard lock(leases_mu_);
  auto it = leases_.find(run);
  return it != leases_.end() && (it->second.in_flight > 0 || clock_.now() - it->second.last_seen < kLately);
}

Result<json> RunLedger::drive(std::int64_t run) {
  std::string token = new_token();
  {
    std::lock_guard lock(leases_mu_);
    // The newest claim wins: a page that died cannot hold its run, and the page that drove it
    // before is refused at its next step, so two pages never both drive one run.
    leases_[run] = Lease{token, 0, clock_.now()};
  }
  auto head = this->head(run);
  if (!head.is_ok()) return head.status();
  return json{{"run", std::move(*head)}, {"driver", token}};
}

Result<json> RunLedger::release(std::int64_t run) {
  {
    std::lock_guard lock(leases_mu_);
    leases_.erase(run);
  }
  auto head = this->head(run);
  if (!head.is_ok()) return head.status();
  return json{{"run", std::move(*head)}};
}

void RunLedger::count_write(HistoryStore& history) {
  if (writes_since_checkpoint_.fetch_add(1) % kWritesPerCheckpoint == kWritesPerCheckpoint - 1)
    history.request_checkpoint();
}

Result<json> RunLedger::register_run(std::string_view body) {
  auto registration = ledger::parse_registration(body);
  if (!registration.is_ok()) return registration.status();
  const json& job = registration->job;
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  // One transaction for the run and all its items, at the connection's usual sync: a crash keeps
  // it whole or not at all, and the first saved copy's full sync makes it last through a power cut.
  auto run = (*history)->locked([&](Database& db) -> Result<std::int64_t> {
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    auto id = ledger::create_run(db, job, registration->job_text.of(body),
                                 static_cast<std::int64_t>(registration->items.size()), registration->retry_of, now,
                                 [this](std::int64_t r) { return driven(r); });
    if (!id.is_ok()) return id.status();
    if (auto s = insert_items(db, *id, body, *registration); !s.is_ok()) return s;
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return *id;
  });
  if (!run.is_ok()) return run.status();
  (*history)->request_checkpoint();
  return drive(*run);
}

Result<json> RunLedger::claim(std::int64_t run) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto set = (*history)->locked([&](Database& db) -> Status {
    auto row = ledger::run_row(db, run);
    if (!row.is_ok()) return row.status();
    if (row->state == "finished" || row->state == "stopped") {
      return conflict("Run " + std::to_string(run) + " has " + row->state + " and cannot be resumed.");
    }
    auto account = db.reuse("SELECT account_id FROM runs WHERE id = ?1");
    if (!account.is_ok()) return account.status();
    account->bind(1, run);
    Status error;
    const std::string account_id = account->step(&error) ? account->column_text(0) : "";
    if (!error.is_ok()) return error;
    // Only a working run of another account holds a resume back.
    if (auto s = ledger::refuse_if_unfinished(
            db, account_id, [this](std::int64_t r) { return driven(r); }, run, true);
        !s.is_ok())
      return s;
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    auto stmt = db.reuse("UPDATE ledger_runs SET state = 'working', updated_at = ?1 WHERE run_id = ?2");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, iso_utc(clock_.now())).bind(2, run);
    if (auto s = stmt->run(); !s.is_ok()) return s;
    return tx.commit();
  });
  if (!set.is_ok()) return set;
  return drive(run);
}

}  // namespace tidora::service::ledger
