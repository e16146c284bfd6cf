// The report of one ledger run, for the person: every item of the run with what happened to it in
// words (replaced and deleted, deleted without a replacement, cannot be replaced, skipped or failed
// with the reason, not reached), read page by page and filterable by outcome, with the number of
// items per outcome; and the same rows written as CSV (formula-safe, as the saved copies' CSV) or
// JSON for the person to keep. Read-only over the ledger's rows; each function runs on a connection
// the caller holds under the history's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::ledger::report {

// Items a page holds at most.
constexpr int kMaxPage = 2000;

// True for an outcome word the report knows ("all" included).
bool known_outcome(const std::string& outcome);

// The words a person reads for an outcome ("replacedDeleted" -> "Replaced and deleted").
std::string outcome_label(const std::string& outcome);

// One page: {run, items: [{position, itemId, outcome, label, reason, updatedAt, item}], next} from
// position `from` on, only items of `outcome` unless it is "all"; with `counts` also
// {counts: {outcome: n}} over the whole run. An unknown run is not found.
Result<nlohmann::json> page(store::Database& db, std::int64_t run, const std::string& outcome, std::int64_t from,
                            int limit, bool counts);

enum class Format { kCsv, kJson };
// "csv" or "json"; anything else is bad input naming the choices.
Result<Format> parse_format(const std::string& text);
std::string file_name(Format format, std::int64_t run);
std::string content_type(Format format);

// Writes a report's rows as a file, piece by piece.
class Writer {
 public:
  static std::unique_ptr<Writer> make(Format format, std::int64_t run, std::string exported_at);
  virtual ~Writer() = default;
  virtual std::string begin() = 0;
  // The rows of a page as `page` answers them.
  virtual std::string rows(const nlohmann::json& items) = 0;
  virtual std::string end() = 0;
};

}  // namespace tidora::service::ledger::report
