// RunLedger: the lasting state of live cleanup runs, in the history's SQLite file. A run is
// registered with its job and every item in run order before its first item; each item then
// records where it stands (waiting, copy saved, replaced, deleted, skipped or failed, with its
// reason and times) as the run goes, one small transaction per step. A saved copy is committed
// with full durability before the change it protects may be sent, so a run can resume after any
// crash without repeating a finished item or losing a copy. Split by concept: registering and
// claiming (run_ledger.cc), an item's steps (run_ledger_items.cc), a run's states
// (run_ledger_runs.cc), the reads (run_ledger_reads.cc), and a preview's checked items
// (run_ledger_preview.cc). A preview is a run like the others whose items are only checked: none
// of its steps is ever sent to Reddit.
//
// One page drives a run at a time: registering or claiming a run hands out a driver token and every
// step must name the newest one, so a page whose run was claimed by another is refused at its next
// step (a page that died mid-run never blocks its successor). Tokens live in memory only: after a
// restart of the service any page claims the run again. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/status.h"
#include "ledger/ledger_rows.h"
#include "store/history_handle.h"

namespace tidora::service::ledger {

// Where an item stands; the words the ledger stores and answers.
enum class ItemStep { kCopied, kReplaced, kDeleted, kSkipped, kFailed };

class RunLedger {
 public:
  static constexpr int kMaxItemsPage = 5000;

  RunLedger(store::HistoryHandle& history, Clock& clock);

  // Registers a run from a body {job, items, retryOf?}: answers {run, driver}. Refused (conflict)
  // while another run of the same account is unfinished or one of another account works, so one
  // run works at a time (a paused run of another account may wait).
  Result<nlohmann::json> register_run(std::string_view body);
  // A run registered in pieces, so that no request grows with the run. start_draft takes
  // {job, total, retryOf?} (checked as a whole registration's) and answers {draftId, received};
  // an earlier draft not yet registered is dropped. add_to_draft takes the next piece {from, items}
  // in run order, answering {draftId, received} (a piece already received is answered alike and
  // not stored twice; one that leaves a gap is refused). register_draft makes the complete draft a
  // run in one transaction and answers as register_run; refused while items are missing or
  // another run is unfinished. An unknown draft is not found.
  Result<nlohmann::json> start_draft(const nlohmann::json& body);
  Result<nlohmann::json> add_to_draft(std::int64_t draft, std::string_view body);
  Result<nlohmann::json> register_draft(std::int64_t draft);
  // The newest unfinished (working or paused) run's head, or null; of the account `account_id`
  // (`reddit-live:NAME`) when it is not empty.
  Result<nlohmann::json> unfinished(const std::string& account_id = "");
  // Heads of the newest runs, at most `limit`.
  Result<nlohmann::json> recent(int limit);
  Result<nlohmann::json> head(std::int64_t run);
  // The account a run belongs to (its job's `accountId`, as `reddit-live:NAME`); not found for no run.
  Result<std::string> account_of(std::int64_t run);
  // Items of a run in run order from position `from`: `which` is all, open (not finished),
  // skipped, failed or retryable (failed for a reason that can pass). Answers {items, next}.
  Result<nlohmann::json> items(std::int64_t run, const std::string& which, std::int64_t from, int limit);

  // Takes over driving an unfinished run; answers {run, driver}. Refused while a run of another
  // account works.
  Result<nlohmann::json> claim(std::int64_t run);
  // Commits the saved copy of an item (idempotent for an item whose copy is already saved).
  Result<nlohmann::json> save_copy(std::int64_t run, std::int64_t position, const std::string& driver,
                                   const nlohmann::json& record, std::int64_t active_ms);
  // Checks that the item may now be changed (`what` is "edit" or "delete"): the driver's run, an
  // unfinished item, every earlier step of its sequence done (its copy saved when the run saves
  // copies; its text replaced before a delete, unless `replacement_in_place` says the text already
  // is the replacement), and no change of the item already on its way (`in_flight`: refused, so
  // at most one write per item is ever in flight). Answers the item's Reddit id, or that the step
  // is already done (recorded before a crash cut the page short of its answer), so it is not sent
  // again. Otherwise the change is marked as on its way, lastingly, before it is sent; a mark
  // left by an earlier send whose answer never came (`read_back_first`) means Reddit must be read
  // before anything is sent again. Every answer that is neither in flight nor already done is
  // followed by end_change (or abandon_change when nothing was sent).
  struct Change {
    std::string item_id;
    bool already_done = false;
    bool in_flight = false;
    bool read_back_first = false;
    std::string state;  // the item's state
    // For a trace: its kind and the thing's fullname, whose undo the change is.
    std::string trace;
    std::string thing;
    // Reddit requests the run still has to make, this change included: its unfinished items in
    // order, each one or two (replace then delete). A skip ends an item early, so never fewer.
    std::int64_t requests_left = 0;
  };
  Result<Change> begin_change(std::int64_t run, std::int64_t position, const std::string& driver,
                              const std::string& what, bool replacement_in_place = false);
  // Records how the change went: done, refused for good (skipped) or failed; bad input records
  // nothing. A change without an answer (kNoAnswer) keeps its mark for the next attempt.
  Result<nlohmann::json> end_change(std::int64_t run, std::int64_t position, const std::string& what,
                                    const Status& outcome, std::int64_t active_ms);
  // Ends a begun change that was never sent; its mark stays as it was.
  void abandon_change(std::int64_t run, std::int64_t position);
  // Records an outcome decided in the page (a connector that does not go through the service).
  Result<nlohmann::json> record_step(std::int64_t run, std::int64_t position, const std::string& driver, ItemStep step,
                                     const std::string& reason, bool transient, std::int64_t active_ms);

  // Marks every waiting item of a preview before position `upto` as checked, in one transaction, and
  // answers {run} (its head). Refused for a run that is not a preview: its items change one by one.
  Result<nlohmann::json> check_items(std::int64_t run, const std::string& driver, std::int64_t upto,
                                     std::int64_t active_ms);

  // Run states: paused (by the person), finished (every item done; its logs and summary kept),
  // stopped (dropped; what was done stays in the report).
  Result<nlohmann::json> pause(std::int64_t run, const std::string& driver, std::int64_t active_ms);
  Result<nlohmann::json> finish(std::int64_t run, const std::string& driver, std::int64_t active_ms,
                                const nlohmann::json& summary, const nlohmann::json& logs);
  Result<nlohmann::json> stop(std::int64_t run);

 private:
  struct Lease {
    std::string token;
    int in_flight = 0;
    Clock::TimePoint last_seen;
  };
  Status check_driver(std::int64_t run, const std::string& driver, bool begin_request);
  // Whether a page drives the run now: it holds a lease with a request under way or seen lately.
  bool driven(std::int64_t run);
  // The item for a step of `driver`: not found first, then the driver, then a run not working.
  Result<ItemAt> item_for_driver(store::Database& db, std::int64_t run, std::int64_t position,
                                 const std::string& driver);
  // The items with a change in this process's hands; false when the item already is.
  bool hold_item(std::int64_t run, std::int64_t position);
  void release_item(std::int64_t run, std::int64_t position);
  void end_request(std::int64_t run);
  std::string new_token();
  // Hands the run to a new driver: answers {run, driver}.
  Result<nlohmann::json> drive(std::int64_t run);
  // Under the history's lock: the run known, driven by `driver` and working, then `write` in one
  // transaction. Answers the history, for what follows the write.
  Result<store::HistoryStore*> write_working(std::int64_t run, const std::string& driver,
                                             const std::function<Status(store::Database&)>& write);
  // Ends the run's lease: answers {run}.
  Result<nlohmann::json> release(std::int64_t run);
  // Asks for a checkpoint of the WAL every so many steps, off the request path.
  void count_write(store::HistoryStore& history);

  store::HistoryHandle& history_;
  Clock& clock_;
  std::mutex leases_mu_;
  std::map<std::int64_t, Lease> leases_;
  std::set<std::pair<std::int64_t, std::int64_t>> held_items_;  // under leases_mu_
  std::atomic<std::uint64_t> writes_since_checkpoint_{0};
};

}  // namespace tidora::service::ledger
