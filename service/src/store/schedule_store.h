// Schedules on presets and the record of their runs, kept in the history database. The page owns
// a schedule's meaning (when it is due, its limit, the preview the person confirmed): the store
// keeps each schedule as the JSON object the page sent and each run record under the due time it
// handled, so a record can grow from "started" to its end without ever doubling. Deleting a
// preset deletes its schedule and records. Functions over one connection; the caller holds the
// store's lock (HistoryStore::locked).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::store {

// The most run records kept per schedule; older ones are dropped as new ones come.
constexpr int kScheduleRunsKept = 100;
// How many of them a listing carries, newest first.
constexpr int kScheduleRunsListed = 20;

// Every schedule: [{presetId, schedule, updatedAt, runs: [newest first]}], in preset order.
Result<nlohmann::json> list_schedules(Database* db);
// Sets the schedule of preset `preset_id` (an object); a missing preset is not found.
Result<nlohmann::json> save_schedule(Database* db, std::int64_t preset_id, const nlohmann::json& schedule,
                                     const std::string& now);
// Removes the schedule of preset `preset_id` and its run records; none there is not an error.
Status delete_schedule(Database* db, std::int64_t preset_id);
// Keeps the record of a scheduled run (an object with a text `dueAt`), replacing the one kept
// under the same due time; a preset without a schedule is not found.
Result<nlohmann::json> record_schedule_run(Database* db, std::int64_t preset_id, const nlohmann::json& record,
                                           const std::string& now);

}  // namespace tidora::service::store
