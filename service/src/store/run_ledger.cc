#include "store/run_ledger.h"

#include <random>
#include <set>

#include "store/json_slices.h"
#include "store/ledger_rows.h"

namespace tidora::service::store {
namespace {

using ledger::ItemRow;
using ledger::Move;
using ledger::RunRow;
using nlohmann::json;

const std::set<std::string> kActions = {"archive", "edit", "delete", "editDelete"};
// Counted writes between two checkpoint requests, taken over the whole ledger and not per run.
constexpr std::uint64_t kWritesPerCheckpoint = 256;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

// The text of the string member `key` of the object slice, without building the object.
std::optional<std::string> string_member(std::string_view text, Slice object, const std::string& key) {
  auto members = object_members(text, object);
  if (!members.is_ok()) return std::nullopt;
  for (const auto& [name, slice] : *members) {
    if (name != key) continue;
    auto value = json::parse(slice.of(text), nullptr, false);
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

Status check_job(const json& job) {
  if (!job.is_object()) return bad_input("The run could not be registered: `job` must be an object.");
  if (!job.contains("id") || !job["id"].is_string() || job["id"].get<std::string>().empty()) {
    return bad_input("The run could not be registered: `job.id` must be a non-empty text.");
  }
  if (!job.contains("action") || !job["action"].is_string() || !kActions.count(job["action"].get<std::string>())) {
    return bad_input("The run could not be registered: `job.action` must be archive, edit, delete or editDelete.");
  }
  if (!job.contains("filters") || !job["filters"].is_object() || !job["filters"].contains("accountId") ||
      !job["filters"]["accountId"].is_string()) {
    return bad_input("The run could not be registered: `job.filters.accountId` must be a text.");
  }
  if (job.value("dryRun", false)) {
    return bad_input("A preview changes nothing, so it is not kept in the run ledger.");
  }
  return Status::ok();
}

}  // namespace

RunLedger::RunLedger(HistoryHandle& history, Clock& clock) : history_(history), clock_(clock) {}

// Makes 32 hex digits, 128 bits in all. Each thread has its own generator, so drive can call this
// before it takes leases_mu_.
std::string RunLedger::new_token() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out += kHex[rng() % 16];
  return out;
}

// Tells a run without a lease from one whose lease holds another token, since the page needs a
// different message for each. A match renews last_seen; with `begin_request` it also counts a
// request in flight, which end_request takes off again.
Status RunLedger::check_driver(std::int64_t run, const std::string& driver, bool begin_request) {
  std::lock_guard lock(leases_mu_);
  auto it = leases_.find(run);
  if (it == leases_.end()) {
    return conflict("This page no longer drives run " + std::to_string(run) +
                    " (it was paused, stopped, or Tidora's service restarted). Resume it to go on.");
  }
  if (it->second.token != driver)
    return conflict("Another Tidora page took over this run, so this page stopped driving it.");
  it->second.last_seen = clock_.now();
  if (begin_request) it->second.in_flight += 1;
  return Status::ok();
}

void RunLedger::end_request(std::int64_t run) {
  std::lock_guard lock(leases_mu_);
  auto it = leases_.find(run);
  // The lease may have been released, or replaced by a fresh one with a count of 0, while the
  // request was out. A missing lease is therefore ignored, and the count never drops below zero.
  if (it == leases_.end()) return;
  if (it->second.in_flight > 0) it->second.in_flight -= 1;
  it->second.last_seen = clock_.now();
}

Result<json> RunLedger::register_run(std::string_view body) {
  auto members = object_members(body, Slice{0, body.size()});
  if (!members.is_ok()) return bad_input("The run could not be registered: the body must be a JSON object.");
  std::optional<Slice> job_slice, items_slice, retry_slice;
  for (const auto& [name, slice] : *members) {
    if (name == "job") job_slice = slice;
    if (name == "items") items_slice = slice;
    if (name == "retryOf") retry_slice = slice;
  }
  if (!job_slice) return bad_input("The run could not be registered: `job` is missing.");
  if (!items_slice) return bad_input("The run could not be registered: `items` is missing.");
  auto job = json::parse(job_slice->of(body), nullptr, false);
  if (auto s = check_job(job); !s.is_ok()) return s;
  std::optional<std::int64_t> retry_of;
  if (retry_slice) {
    auto r = json::parse(retry_slice->of(body), nullptr, false);
    if (r.is_number_integer())
      retry_of = r.get<std::int64_t>();
    else if (!r.is_null())
      return bad_input("The run could not be registered: `retryOf` must be a run id.");
  }
  auto elements = array_elements(body, *items_slice);
  if (!elements.is_ok()) return bad_input("The run could not be registered: `items` must be a list.");
  if (elements->empty()) return bad_input("The run could not be registered: it has no items.");
  std::vector<std::string> ids;
  ids.reserve(elements->size());
  for (size_t i = 0; i < elements->size(); ++i) {
    auto id = string_member(body, (*elements)[i], "remoteId");
    if (!id || id->empty()) {
      return bad_input("The run could not be registered: `items[" + std::to_string(i) + "].remoteId` must be a text.");
    }
    ids.push_back(std::move(*id));
  }

  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  std::string action = job["action"].get<std::string>();
  bool saves = job.value("archiveFirst", false) || action == "archive";
  auto run = (*history)->locked([&](Database& db) -> Result<std::int64_t> {
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    auto open = ledger::unfinished_run(db);
    if (!open.is_ok()) return open.status();
    if (*open) {
      auto head = ledger::head_json(db, **open);
      std::string done = head.is_ok() ? " (" + std::to_string((*head)["done"].get<std::int64_t>()) + " of " +
                                            std::to_string((*head)["total"].get<std::int64_t>()) + " items done)"
                                      : "";
      return conflict("Another cleanup run is not finished yet" + done +
                      ". Resume or stop it before starting a new one.");
    }
    auto insert_run = db.prepare(
        "INSERT INTO runs (job_id, account_id, action, dry_run, matched, archived, edited, deleted, skipped, "
        "recorded_at, job_json, summary_json) VALUES (?1, ?2, ?3, 0, 0, 0, 0, 0, 0, ?4, ?5, '{}')");
    if (!insert_run.is_ok()) return insert_run.status();
    insert_run->bind(1, job["id"].get<std::string>()).bind(2, job["filters"]["accountId"].get<std::string>());
    insert_run->bind(3, action).bind(4, now).bind(5, job_slice->of(body));
    if (auto s = insert_run->run(); !s.is_ok()) return s;
    std::int64_t id = db.last_insert_id();
    auto insert_head = db.prepare(
        "INSERT INTO ledger_runs (run_id, state, total, saves_copies, retry_of, started_at, updated_at, n_waiting) "
        "VALUES (?1, 'working', ?2, ?3, ?4, ?5, ?5, ?2)");
    if (!insert_head.is_ok()) return insert_head.status();
    insert_head->bind(1, id).bind(2, static_cast<std::int64_t>(ids.size())).bind(3, std::int64_t{saves});
    if (retry_of)
      insert_head->bind(4, *retry_of);
    else
      insert_head->bind_null(4);
    insert_head->bind(5, now);
    if (auto s = insert_head->run(); !s.is_ok()) return s;
    auto insert_item =
        db.prepare("INSERT INTO ledger_items (run_id, position, item_id, item_json) VALUES (?1, ?2, ?3, ?4)");
    if (!insert_item.is_ok()) return insert_item.status();
    for (size_t i = 0; i < ids.size(); ++i) {
      insert_item->bind(1, id).bind(2, static_cast<std::int64_t>(i)).bind(3, ids[i]).bind(4, (*elements)[i].of(body));
      if (auto s = insert_item->run(); !s.is_ok()) return s;
    }
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return id;
  });
  if (!run.is_ok()) return run.status();
  (*history)->request_checkpoint();
  std::string token = new_token();
  {
    std::lock_guard lock(leases_mu_);
    leases_[*run] = Lease{token, 0, clock_.now()};
  }
  auto head = this->head(*run);
  if (!head.is_ok()) return head.status();
  return json{{"run", std::move(*head)}, {"driver", token}};
}

Result<json> RunLedger::claim(std::int64_t run, const std::string& driver) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto row = (*history)->locked([&](Database& db) { return ledger::run_row(db, run); });
  if (!row.is_ok()) return row.status();
  if (row->state == "finished" || row->state == "stopped") {
    return conflict("Run " + std::to_string(run) + " has " + row->state + " and cannot be resumed.");
  }
  std::string token = new_token();
  {
    std::lock_guard lock(leases_mu_);
    // The newest claim wins: a page that died cannot hold its run, and the page that drove it
    // before is refused at its next step, so two pages never both drive one run.
    (void)driver;
    leases_[run] = Lease{token, 0, clock_.now()};
  }
  auto set = (*history)->locked([&](Database& db) {
    auto stmt = db.prepare("UPDATE ledger_runs SET state = 'working', updated_at = ?1 WHERE run_id = ?2");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, iso_utc(clock_.now())).bind(2, run);
    return stmt->run();
  });
  if (!set.is_ok()) return set;
  auto head = this->head(run);
  if (!head.is_ok()) return head.status();
  return json{{"run", std::move(*head)}, {"driver", token}};
}

Result<json> RunLedger::save_copy(std::int64_t run, std::int64_t position, const std::string& driver,
                                  const json& record, std::int64_t active_ms) {
  if (!record.is_object() || !record.contains("id") || !record["id"].is_string() || !record.contains("item") ||
      !record["item"].is_object() || !record["item"].contains("id") || !record["item"]["id"].is_string()) {
    return bad_input("`record` must be a saved copy with an `id` and the `item` it keeps.");
  }
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
  std::string now = iso_utc(clock_.now());
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    auto item = ledger::item_row(db, run, position);
    if (!item.is_ok()) return item.status();
    if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
    if (item->has_copy) return json{{"ok", true}, {"alreadySaved", true}};
    if (item->finished) return conflict("This item is already finished in this run.");
    // A saved copy must survive a power cut, not only a crash: commit it with a full sync.
    if (auto s = db.exec("PRAGMA synchronous=FULL"); !s.is_ok()) return s;
    Status result = [&]() -> Status {
      Transaction tx(&db);
      if (!tx.begin_status().is_ok()) return tx.begin_status();
      auto insert = db.prepare(
          "INSERT INTO saved_copies (run_id, record_id, job_id, item_id, archived_at, stored_at, record_json) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      if (!insert.is_ok()) return insert.status();
      insert->bind(1, run).bind(2, record["id"].get<std::string>()).bind(3, record.value("jobId", std::string()));
      insert->bind(4, record["item"]["id"].get<std::string>()).bind(5, record.value("archivedAt", now)).bind(6, now);
      insert->bind(7, record.dump());
      if (auto s = insert->run(); !s.is_ok()) return s;
      Move move{"copied", "", false, db.last_insert_id(), "copied_at"};
      if (item->state == "replaced" || item->state == "deleted") move.to = item->state;
      if (auto s = ledger::move_item(db, run, position, *r, *item, move, now, active_ms); !s.is_ok()) return s;
      return tx.commit();
    }();
    db.exec("PRAGMA synchronous=NORMAL");
    if (!result.is_ok()) return result;
    return json{{"ok", true}, {"copyId", "copy-" + std::to_string(db.last_insert_id())}};
  });
  if (out.is_ok() && ++writes_since_checkpoint_ % kWritesPerCheckpoint == 0) (*history)->request_checkpoint();
  return out;
}

Result<RunLedger::Change> RunLedger::begin_change(std::int64_t run, std::int64_t position, const std::string& driver,
                                                  const std::string& what) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto item = (*history)->locked([&](Database& db) -> Result<ItemRow> {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    auto item = ledger::item_row(db, run, position);
    if (!item.is_ok()) return item.status();
    if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
    if (item->finished) return conflict("This item is already finished in this run, so Tidora did not send it again.");
    if (r->saves_copies && !item->has_copy) {
      return conflict("No saved copy of this item has been committed, so Tidora did not " + what + " it.");
    }
    return item;
  });
  if (!item.is_ok()) return item.status();
  if (auto s = check_driver(run, driver, true); !s.is_ok()) return s;
  return Change{item->item_id, what == "edit" && item->state == "replaced"};
}

Result<json> RunLedger::end_change(std::int64_t run, std::int64_t position, const std::string& what,
                                   const Status& outcome, std::int64_t active_ms) {
  end_request(run);
  // Bad input is the caller's fault, not the item's: the item stays where it stood.
  if (!outcome.is_ok() && outcome.kind() == ErrorKind::kBadInput) return json{{"state", nullptr}};
  Move move;
  if (outcome.is_ok()) {
    move.to = what == "edit" ? "replaced" : "deleted";
    move.time_column = what == "edit" ? "replaced_at" : "deleted_at";
  } else if (outcome.kind() == ErrorKind::kNotEditable || outcome.kind() == ErrorKind::kRefused) {
    move.to = "skipped";
    move.reason = outcome.message();
  } else {
    move.to = "failed";
    move.reason = outcome.message();
    move.transient = outcome.kind() == ErrorKind::kUpstream;
  }
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    auto item = ledger::item_row(db, run, position);
    if (!item.is_ok()) return item.status();
    if (auto s = ledger::move_item(db, run, position, *r, *item, move, now, active_ms); !s.is_ok()) return s;
    return json{{"state", move.to}};
  });
  if (out.is_ok() && ++writes_since_checkpoint_ % kWritesPerCheckpoint == 0) (*history)->request_checkpoint();
  return out;
}

Result<json> RunLedger::record_step(std::int64_t run, std::int64_t position, const std::string& driver, ItemStep step,
                                    const std::string& reason, bool transient, std::int64_t active_ms) {
  static const char* kWords[] = {"copied", "replaced", "deleted", "skipped", "failed"};
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
  std::string now = iso_utc(clock_.now());
  return (*history)->locked([&](Database& db) -> Result<json> {
    auto r = ledger::run_row(db, run);
    if (!r.is_ok()) return r.status();
    auto item = ledger::item_row(db, run, position);
    if (!item.is_ok()) return item.status();
    if (r->state != "working") return conflict("Run " + std::to_string(run) + " is " + r->state + ", not working.");
    Move move{kWords[static_cast<int>(step)], reason, transient, std::nullopt, ""};
    if (step == ItemStep::kReplaced) move.time_column = "replaced_at";
    if (step == ItemStep::kDeleted) move.time_column = "deleted_at";
    if (step == ItemStep::kCopied) move.time_column = "copied_at";
    if (auto s = ledger::move_item(db, run, position, *r, *item, move, now, active_ms); !s.is_ok()) return s;
    return json{{"state", move.to}};
  });
}

}  // namespace tidora::service::store
