// What the ledger's runs changed, for the rooms above that read it back (the verifier): which runs
// have ended, a run's account, its replaced and deleted items in run order, and an item as the run
// kept it. The ledger's tables are its own; every other room reads them through these functions.
// Every function runs on a connection the caller holds under the history's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::ledger {

// Runs that have ended (finished or stopped) with an id above `after_run`, in run order, at most
// `limit`.
Result<std::vector<std::int64_t>> ended_runs(store::Database& db, std::int64_t after_run, int limit);

// The Reddit account a run acted for, in lower case; empty for another service's run. Not found
// for a run the history does not have.
Result<std::string> run_account(store::Database& db, std::int64_t run);

// The number of the run's Reddit items (comments and posts) it replaced or deleted.
Result<std::int64_t> changed_count(store::Database& db, std::int64_t run);

// An item the run replaced or deleted.
struct ChangedItem {
  std::int64_t position = 0;
  std::string item_id;
  bool deleted = false;                 // deleted, else replaced
  std::optional<std::string> original;  // the item's text before the run (`body`), when it had one
  std::string trace;                    // for an undone trace, its kind: "vote", "saved", "hidden"
};
// Up to `limit` of the run's replaced or deleted items after `after_position`, in run order (items
// of every service: the caller passes over what it does not read).
Result<std::vector<ChangedItem>> changed_items(store::Database& db, std::int64_t run, std::int64_t after_position,
                                               int limit);

// The item at `position` of `run` as the run kept it (its JSON text, as stored), when the ledger
// has such an item.
Result<std::optional<std::string>> item_text(store::Database& db, std::int64_t run, std::int64_t position);
// Its text before the run (`body`), when there is such an item with a text.
Result<std::optional<std::string>> item_original(store::Database& db, std::int64_t run, std::int64_t position);

}  // namespace tidora::service::ledger
