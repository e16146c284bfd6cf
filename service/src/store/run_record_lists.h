// The lists of a recorded run (items, their changed copies, saved copies, log entries): each
// element checked from its raw slice of the body and kept as the exact text that was sent. Pure.
#pragma once

#include <string_view>

#include "core/status.h"
#include "store/json_slices.h"
#include "store/run_record.h"

namespace tidora::service::store {

struct RunLists {
  Slice items, mutated, copies, logs;  // the four arrays in the body
};

// Checks every element of the four lists and appends them to `record`. Fails naming the first
// element, in the order items, mutatedItems, archiveRecords, logs, that is not JSON or lacks a
// member. Large runs are checked on several threads.
Status read_run_lists(std::string_view body, const RunLists& lists, RunRecord* record);

}  // namespace tidora::service::store
