// A run's registration as the page sends it, `{job, items, retryOf?}`, checked whole before anything
// is written. The items are kept as the text they came in (each one checked to be a JSON object
// with a `remoteId`), so a 100,000-item run is never built as one value; a long list is checked on
// several threads. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/json_slices.h"

namespace tidora::service::ledger {

struct Registration {
  nlohmann::json job;
  store::Slice job_text;
  std::optional<std::int64_t> retry_of;
  std::vector<store::Slice> items;    // each item's text in the body, in run order
  std::vector<std::string> item_ids;  // each item's `remoteId`
};

// Fails with a message that names the first member or item that is wrong.
Result<Registration> parse_registration(std::string_view body);

// The start of a run registered in pieces, `{job, total, retryOf?}`: the job checked as above.
struct DraftStart {
  nlohmann::json job;
  std::int64_t total = 0;
  std::optional<std::int64_t> retry_of;
};
Result<DraftStart> parse_draft_start(const nlohmann::json& body);

// One piece of a run's items, `{from, items}`: the position of its first item in run order, and
// its items as in a whole registration (`items[i]` named by its place in the run).
struct DraftPiece {
  std::int64_t from = 0;
  std::vector<store::Slice> items;
  std::vector<std::string> item_ids;
};
Result<DraftPiece> parse_draft_piece(std::string_view body);

// Items in one run at most, whether registered whole or in pieces.
inline constexpr std::int64_t kMaxRunItems = 10'000'000;

}  // namespace tidora::service::ledger
