// Writing a checked run into the history: its row in `runs`, its items and changed items, its saved
// copies and its log entries, in one transaction, all or nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "store/database.h"
#include "store/run_record.h"

namespace tidora::service::store {

// Stores `run` at `recorded_at`; answers the new run's id. On failure nothing of it is kept.
Result<std::int64_t> store_run_record(Database* db, const RunRecord& run, const std::string& recorded_at);

}  // namespace tidora::service::store
