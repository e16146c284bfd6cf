// The verification's rows in the history database: which items each change should have left gone
// or replaced (changed_items, the newest change of each item, with the text Tidora wrote), each
// live run's verification (verify_runs) and the verdict of each of its items (verify_items).
// Every function runs on a connection the caller holds under the history's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"
#include "verify/verdict.h"

namespace tidora::service::verify {

// A changed item as a run or a later check reads it back.
struct Changed {
  std::int64_t run_id = 0;
  std::int64_t position = -1;  // -1: not a run of the ledger
  Expectation expect;
};

// Records that Tidora has just deleted (`gone`) or replaced `item_id` of `account` in a run's item;
// `text` is what an edit wrote.
Status note_change(store::Database& db, const std::string& account, const std::string& item_id, std::int64_t run,
                   std::int64_t position, bool gone, const std::optional<std::string>& text, const std::string& now);

// The oldest ended run of the ledger whose verification has not finished, if any.
Result<std::optional<std::int64_t>> next_run(store::Database& db);
// The run's Reddit account (lower case; empty for another service) and where its reading stands:
// it is marked begun (counting the items to read) the first time.
struct RunStart {
  std::string account;
  std::int64_t after_position = -1;  // items up to here are read already
};
Result<RunStart> begin_run(store::Database& db, std::int64_t run, const std::string& now);
// This start reads `run` back: counts it, answering how many starts in a row had before without
// getting further (a kept batch sets it to 1). `put_down`: a clean stop, which counts no cut.
Result<std::int64_t> take_up(store::Database& db, std::int64_t run);
Status put_down(store::Database& db, std::int64_t run);
// Up to `limit` changed Reddit items of `run` after `after_position`, in run order; `last` is
// the last position looked at (items of other services are passed over).
Result<std::vector<Changed>> run_batch(store::Database& db, std::int64_t run, std::int64_t after_position, int limit,
                                       std::int64_t* last);
// Keeps the verdicts of one batch and the run's counts.
Status record_verdicts(store::Database& db, std::int64_t run, const std::vector<Changed>& batch,
                       const std::vector<Verdict>& verdicts, std::int64_t last, const std::string& now);
Status end_run(store::Database& db, std::int64_t run, const std::string& state, const std::string& error,
               const std::string& now);
// The run's verification as the page shows it: {runId, state, total, checked, verified, gone,
// replaced, stillVisible, unchanged, startedAt, finishedAt, error}; state "none" before it starts.
Result<nlohmann::json> run_json(store::Database& db, std::int64_t run);
// The run's items whose change did not hold, in run order: {items: [{position, itemId, verdict,
// item}], next}.
Result<nlohmann::json> failed_items(store::Database& db, std::int64_t run, std::int64_t from, int limit);

// Every item Tidora changed for `account`, by item id after `after_id`, at most `limit`.
Result<std::vector<Changed>> changed_batch(store::Database& db, const std::string& account, const std::string& after_id,
                                           int limit);
Result<std::int64_t> changed_count(store::Database& db, const std::string& account);
// The item as the run that changed it last kept it (null when it is not in the ledger).
Result<nlohmann::json> ledger_item(store::Database& db, std::int64_t run, std::int64_t position);

}  // namespace tidora::service::verify
