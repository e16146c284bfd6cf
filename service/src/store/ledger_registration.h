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

namespace tidora::service::store::ledger {

struct Registration {
  nlohmann::json job;
  Slice job_text;
  std::optional<std::int64_t> retry_of;
  std::vector<Slice> items;           // each item's text in the body, in run order
  std::vector<std::string> item_ids;  // each item's `remoteId`
};

// Fails with a message that names the first member or item that is wrong.
Result<Registration> parse_registration(std::string_view body);

}  // namespace tidora::service::store::ledger
