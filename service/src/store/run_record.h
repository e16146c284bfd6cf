// RunRecord: one finished cleanup run as the UI sends it to be recorded, checked member by member
// and reduced to what the history keeps. Pure: parsing does no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/status.h"

namespace tidora::service::store {

struct StoredItem {
  std::string id;
  std::string json;  // the item exactly as sent, serialised
};

struct StoredCopy {
  std::string record_id;
  std::string job_id;
  std::string item_id;
  std::string archived_at;
  std::string json;
};

struct RunRecord {
  std::string job_id;
  std::string account_id;
  std::string action;
  bool dry_run = false;
  std::int64_t matched = 0, archived = 0, edited = 0, deleted = 0, skipped = 0;
  std::string job_json;
  std::string summary_json;
  std::vector<StoredItem> items;    // the items the run completed
  std::vector<StoredItem> mutated;  // their changed copies
  std::vector<StoredCopy> copies;   // saved copies, in the order made
  std::vector<std::string> logs;    // log entries, oldest first
};

// Checks a POST /api/job-runs body: an object with `archiveRecords`, `items`, `job`, `logs`,
// `mutatedItems` and `summary`, each of the right shape. Fails with a message naming the first
// member that is missing or of the wrong type, or saying the body is not JSON; unknown extra
// members are not an error. Each list element is kept as the exact text that was sent.
Result<RunRecord> parse_run_record(std::string_view body);

}  // namespace tidora::service::store
