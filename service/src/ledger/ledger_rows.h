// The run ledger's rows: reading a run's head and items, and moving an item from one state to
// another with the run's counters kept in step. Shared by RunLedger's reads and writes; every
// function runs on a connection the caller holds under the history's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::ledger {

struct RunRow {
  std::string state;
  std::string action;
  bool saves_copies = false;
  std::int64_t total = 0;
  std::int64_t finished = 0;  // items that need nothing more
  // A preview: its items are only checked, and none of its steps is ever sent to Reddit.
  bool preview = false;
};

struct ItemRow {
  std::string item_id;
  std::string state;
  bool finished = false;
  bool has_copy = false;
  bool replaced = false, deleted = false;  // those steps done, whatever the state since
  std::string sending;                     // the change on its way to Reddit, empty for none
  // False for a post Reddit never lets anyone edit (not a self post): deleted without a replacement.
  bool editable = true;
  // For a trace of the person's (a vote, a saved thing, a hidden post): its kind ("vote", "saved",
  // "hidden") and the thing's fullname. A trace's one change is its undo, kept as its delete step.
  std::string trace;
  std::string thing;
};

Result<RunRow> run_row(store::Database& db, std::int64_t run);
Result<ItemRow> item_row(store::Database& db, std::int64_t run, std::int64_t position);

// An item with the run it belongs to, read together for a step of the run.
struct ItemAt {
  RunRow run;
  ItemRow item;
};
Result<ItemAt> item_at(store::Database& db, std::int64_t run, std::int64_t position);
// The same, refused (conflict) unless the run is working: a paused or ended run takes no new step.
Result<ItemAt> working_item(store::Database& db, std::int64_t run, std::int64_t position);
// The run's head as the endpoints answer it.
Result<nlohmann::json> head_json(store::Database& db, std::int64_t run);
// Marks the item's change (`what`: "edit" or "delete") as on its way to Reddit, or clears the mark
// (`what` empty). The caller holds a transaction.
Status set_sending(store::Database& db, std::int64_t run, std::int64_t position, const std::string& what);
// "INSERT INTO <table_and_columns> VALUES" with `rows` rows of (?1, ?a, ?b, ?c): the first value is
// shared, three are bound a row. Many rows a statement: fewer statements to run, well inside
// SQLite's limit on bound values.
std::string insert_rows_sql(const std::string& table_and_columns, size_t rows);
// Whether a page drives the run now (a run left working by a service that stopped is not driven).
using Driven = std::function<bool(std::int64_t run)>;
// Refused (conflict, saying how far it got) while another run of the account `account_id` is
// unfinished, or a run of another account is working and driven: one run works at a time, while
// a paused run of another account may wait. `except` is the run being resumed, if any; when
// resuming, only a run of another account holds it back (`others_only`).
Status refuse_if_unfinished(store::Database& db, const std::string& account_id, const Driven& driven,
                            std::int64_t except = 0, bool others_only = false);
// Creates a working run of `total` items for `job` (`job_text`: the job as sent) once
// refuse_if_unfinished allows it; answers its id. Its items are the caller's to add. The caller
// holds a transaction.
Result<std::int64_t> create_run(store::Database& db, const nlohmann::json& job, std::string_view job_text,
                                std::int64_t total, std::optional<std::int64_t> retry_of, const std::string& now,
                                const Driven& driven);
// Stops an unfinished run that cannot be resumed (its job does not read back). The caller holds
// the history's lock.
Status stop_unreadable(store::Database& db, std::int64_t run, const std::string& now);
// The newest unfinished run (of the account `account_id` when it is not empty), when there is one.
Result<std::optional<std::int64_t>> unfinished_run(store::Database& db, const std::string& account_id = "");

// True when an item in `state` needs nothing more in a run of `action`.
bool finishes(const std::string& action, const std::string& state);

struct Move {
  std::string to;          // the new state
  std::string reason;      // empty for none
  bool transient = false;  // a failure that can pass (rate limit, network, 5xx)
  std::optional<std::int64_t> copy_seq;
  std::string time_column;  // copied_at, replaced_at or deleted_at; empty for none
};

// Moves the item to `move.to` at `now`, updating the run's counters and its `runs` totals. The
// caller holds a transaction, so the item and its counters never disagree after a crash.
Status move_item(store::Database& db, std::int64_t run, std::int64_t position, const RunRow& r, const ItemRow& item,
                 const Move& move, const std::string& now, std::int64_t active_ms);

}  // namespace tidora::service::ledger
