// RunLedger: the steps of one item (its copy committed, a change begun and ended, an outcome
// decided in the page). Each step is one small transaction on statements kept prepared, so an
// item costs the same at the 100,000th as at the first.
//
// Durability: a saved copy's transaction commits with a full sync (the WAL is flushed to the disk
// before the answer), so the copy survives a power cut before any change it protects is sent. Every
// other step commits at the connection's usual sync (WAL, synchronous=NORMAL): it survives a crash or
// kill of any process; a power cut may lose the last of them, never a copy, and never leaves the file
// inconsistent. A lost outcome only means the item is tried again, which is harmless.
#include <algorithm>

#include "ledger/ledger_rows.h"
#include "ledger/ledger_steps.h"
#include "ledger/run_ledger.h"

namespace tidora::service::ledger {

using store::Database;
using store::Transaction;
namespace {

using ledger::ItemAt;
using ledger::Move;
using nlohmann::json;

Status conflict(const std::string& m) { return Status::error(ErrorKind::kConflict, m); }

ledger::Progress progress_of(const ledger::ItemRow& item) {
  return {item.has_copy, item.replaced, item.deleted, item.finished};
}

// The one check every step of an item passes before anything is stored or sent: a preview's items
// take no step at all, so nothing of a preview can ever reach Reddit or the saved copies.
ledger::StepCheck check(const ItemAt& at, ledger::Step step, bool replacement_in_place = false) {
  if (at.run.preview) {
    return {ledger::StepCheck::Kind::kRefused,
            std::string("This run is a preview, which changes nothing, so Tidora did not send the ") +
                ledger::step_word(step) + "."};
  }
  return ledger::check_step(at.run.action, at.run.saves_copies, progress_of(at.item), step, replacement_in_place,
                            at.item.editable, !at.item.trace.empty());
}

// Moves the item in a transaction of its own.
Status move_in_transaction(Database& db, std::int64_t run, std::int64_t position, const ItemAt& at, const Move& move,
                           const std::string& now, std::int64_t active_ms) {
  Transaction tx(&db);
  if (!tx.begin_status().is_ok()) return tx.begin_status();
  if (auto s = ledger::move_item(db, run, position, at.run, at.item, move, now, active_ms); !s.is_ok()) return s;
  return tx.commit();
}

Status set_sync(Database& db, bool full) {
  auto pragma = db.reuse(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  if (!pragma.is_ok()) return pragma.status();
  return pragma->run();
}

// Stores the copy and moves the item to copied (or keeps it replaced or deleted: a copy that comes
// after its change, from a run resumed from the earlier local layout), committed with a full sync.
Result<std::int64_t> commit_copy(Database& db, std::int64_t run, std::int64_t position, const ItemAt& at,
                                 const json& record, const std::string& now, std::int64_t active_ms) {
  if (auto s = set_sync(db, true); !s.is_ok()) return s;
  auto copy = [&]() -> Result<std::int64_t> {
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    auto insert = db.reuse(
        "INSERT INTO saved_copies (run_id, record_id, job_id, item_id, archived_at, stored_at, record_json) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert.is_ok()) return insert.status();
    insert->bind(1, run).bind(2, record["id"].get<std::string>()).bind(3, record.value("jobId", std::string()));
    insert->bind(4, record["item"]["id"].get<std::string>()).bind(5, record.value("archivedAt", now)).bind(6, now);
    insert->bind(7, record.dump());
    if (auto s = insert->run(); !s.is_ok()) return s;
    std::int64_t seq = db.last_insert_id();
    Move move{"copied", "", false, seq, "copied_at"};
    if (at.item.state == "replaced" || at.item.state == "deleted") move.to = at.item.state;
    if (auto s = ledger::move_item(db, run, position, at.run, at.item, move, now, active_ms); !s.is_ok()) return s;
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return seq;
  }();
  // Back to the usual sync even when the copy failed; a failure here fails the step, so the page
  // pauses rather than go on with every commit fully synced by mistake.
  if (auto s = set_sync(db, false); !s.is_ok() && copy.is_ok()) return s;
  return copy;
}

// Reddit requests a working run still has to make, the change `what` of its current item
// included: the current item's rest (a replacement that a deletion follows is two), then one or two
// for each other unfinished item.
std::int64_t requests_left(const ledger::RunRow& run, const std::string& what) {
  const bool both = run.action == "editDelete";
  const std::int64_t per_item = both ? 2 : run.action == "archive" ? 0 : 1;
  const std::int64_t others = std::max<std::int64_t>(0, run.total - run.finished - 1);
  return (what == "edit" && both ? 2 : 1) + others * per_item;
}

}  // namespace

Result<ItemAt> RunLedger::item_for_driver(Database& db, std::int64_t run, std::int64_t position,
                                          const std::string& driver) {
  auto at = ledger::item_at(db, run, position);
  if (!at.is_ok()) return at.status();
  if (auto s = check_driver(run, driver, false); !s.is_ok()) return s;
  return ledger::working_item(db, run, position);
}

Result<json> RunLedger::save_copy(std::int64_t run, std::int64_t position, const std::string& driver,
                                  const json& record, std::int64_t active_ms) {
  if (!record.is_object() || !record.contains("id") || !record["id"].is_string() || !record.contains("item") ||
      !record["item"].is_object() || !record["item"].contains("id") || !record["item"]["id"].is_string()) {
    return bad_input("`record` must be a saved copy with an `id` and the `item` it keeps.");
  }
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto at = item_for_driver(db, run, position, driver);
    if (!at.is_ok()) return at.status();
    auto verdict = check(*at, ledger::Step::kCopy);
    if (verdict.kind == ledger::StepCheck::Kind::kAlreadyDone) return json{{"ok", true}, {"alreadySaved", true}};
    if (verdict.kind == ledger::StepCheck::Kind::kRefused) return conflict(verdict.reason);
    auto seq = commit_copy(db, run, position, *at, record, now, active_ms);
    if (!seq.is_ok()) return seq.status();
    return json{{"ok", true}, {"copyId", "copy-" + std::to_string(*seq)}};
  });
  if (out.is_ok()) count_write(**history);
  return out;
}

Result<RunLedger::Change> RunLedger::begin_change(std::int64_t run, std::int64_t position, const std::string& driver,
                                                  const std::string& what, bool replacement_in_place) {
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  ledger::Step step = what == "edit" ? ledger::Step::kEdit : ledger::Step::kDelete;
  return (*history)->locked([&](Database& db) -> Result<Change> {
    // A run or item that does not exist is not found, whoever asks; then the driver is checked.
    auto at = item_for_driver(db, run, position, driver);
    if (!at.is_ok()) return at.status();
    auto verdict = check(*at, step, replacement_in_place);
    if (verdict.kind == ledger::StepCheck::Kind::kRefused) return conflict(verdict.reason);
    Change c;
    c.item_id = at->item.item_id;
    c.state = at->item.state;
    c.trace = at->item.trace;
    c.thing = at->item.thing;
    if (verdict.kind == ledger::StepCheck::Kind::kAlreadyDone) {
      c.already_done = true;
      return c;
    }
    // Held from here to end_change (or abandon_change): a second request for the same item is
    // refused while this one may still reach Reddit, rather than waiting out Reddit's answer.
    if (!hold_item(run, position)) {
      c.in_flight = true;
      return c;
    }
    // A mark left by an earlier send of this item: its answer never came, so Reddit may hold it.
    c.read_back_first = !at->item.sending.empty();
    Transaction tx(&db);
    Status marked = tx.begin_status();
    if (marked.is_ok()) marked = ledger::set_sending(db, run, position, what);
    if (marked.is_ok()) marked = tx.commit();
    if (marked.is_ok()) marked = check_driver(run, driver, true);
    if (!marked.is_ok()) {
      release_item(run, position);
      return marked;
    }
    c.requests_left = requests_left(at->run, what);
    return c;
  });
}

void RunLedger::abandon_change(std::int64_t run, std::int64_t position) {
  end_request(run);
  release_item(run, position);
}

Result<json> RunLedger::end_change(std::int64_t run, std::int64_t position, const std::string& what,
                                   const Status& outcome, std::int64_t active_ms) {
  struct Release {
    RunLedger* ledger;
    std::int64_t run, position;
    ~Release() { ledger->abandon_change(run, position); }
  } release{this, run, position};
  // Bad input is the caller's fault, not the item's: the item stays where it stood (the mark of
  // an earlier lost answer, if any, stays with it).
  if (!outcome.is_ok() && outcome.kind() == ErrorKind::kBadInput) return json{{"state", nullptr}};
  // With no answer it is not known whether Reddit applied the change: the mark stays, so the next
  // attempt reads the item back before anything is sent again.
  bool unknown = !outcome.is_ok() && outcome.kind() == ErrorKind::kNoAnswer;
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
    move.transient = outcome.kind() == ErrorKind::kUpstream || unknown;
  }
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  // Recorded even when the run was paused meanwhile: the change was sent, so its outcome counts.
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto at = ledger::item_at(db, run, position);
    if (!at.is_ok()) return at.status();
    Transaction tx(&db);
    if (!tx.begin_status().is_ok()) return tx.begin_status();
    if (auto s = ledger::move_item(db, run, position, at->run, at->item, move, now, active_ms); !s.is_ok()) return s;
    if (!unknown) {
      if (auto s = ledger::set_sending(db, run, position, ""); !s.is_ok()) return s;
    }
    if (auto s = tx.commit(); !s.is_ok()) return s;
    return json{{"state", move.to}};
  });
  if (out.is_ok()) count_write(**history);
  return out;
}

Result<json> RunLedger::record_step(std::int64_t run, std::int64_t position, const std::string& driver, ItemStep step,
                                    const std::string& reason, bool transient, std::int64_t active_ms) {
  static const char* kWords[] = {"copied", "replaced", "deleted", "skipped", "failed"};
  static const char* kTimes[] = {"copied_at", "replaced_at", "deleted_at", "", ""};
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  std::string now = iso_utc(clock_.now());
  Move move{kWords[static_cast<int>(step)], reason, transient, std::nullopt, kTimes[static_cast<int>(step)]};
  auto out = (*history)->locked([&](Database& db) -> Result<json> {
    auto at = item_for_driver(db, run, position, driver);
    if (!at.is_ok()) return at.status();
    if (at->run.preview) return conflict("This run is a preview, which changes nothing, so it takes no outcome.");
    if (step == ItemStep::kSkipped || step == ItemStep::kFailed) {
      // An outcome never reopens a finished item: what is done stays done, and the totals with it.
      if (at->item.finished) {
        return conflict("This item is already finished in this run (" + at->item.state + "), so its outcome stays.");
      }
    } else {
      auto verdict = check(*at, step == ItemStep::kCopied     ? ledger::Step::kCopy
                                : step == ItemStep::kReplaced ? ledger::Step::kEdit
                                                              : ledger::Step::kDelete);
      if (verdict.kind == ledger::StepCheck::Kind::kRefused) return conflict(verdict.reason);
      if (verdict.kind == ledger::StepCheck::Kind::kAlreadyDone)
        return json{{"state", at->item.state}, {"alreadyDone", true}};
    }
    if (auto s = move_in_transaction(db, run, position, *at, move, now, active_ms); !s.is_ok()) return s;
    return json{{"state", move.to}};
  });
  if (out.is_ok()) count_write(**history);
  return out;
}

}  // namespace tidora::service::ledger
