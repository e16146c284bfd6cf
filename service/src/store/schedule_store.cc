/*
 * Keeps one schedule row per preset and its run records under preset and due time, and answers
 * with JSON built from what is stored. schedule_of joins a schedule with its newest runs; the
 * listing calls it for each preset, and saving a schedule or recording a run ends with it, so
 * these replies share one shape. Failed statements are passed on as a Status, whereas stored text
 * that does not parse to an object is left out or replaced by an empty object.
 */
#include "store/schedule_store.h"

#include "core/json_depth.h"

namespace tidora::service::store {
namespace {

// Replies name a preset in this form, 7 as "preset-7", while the tables and the functions'
// parameters use the bare number.
std::string preset_key(std::int64_t id) { return "preset-" + std::to_string(id); }

Status no_schedule() { return Status::error(ErrorKind::kNotFound, "That preset has no schedule."); }

// Newest means the greatest `due_at`, not the latest written.
Result<nlohmann::json> runs_of(Database* db, std::int64_t preset_id) {
  auto stmt = db->prepare("SELECT record_json FROM schedule_runs WHERE preset_id = ?1 ORDER BY due_at DESC LIMIT ?2");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, preset_id).bind(2, static_cast<std::int64_t>(kScheduleRunsListed));
  auto runs = nlohmann::json::array();
  Status error;
  while (stmt->step(&error)) {
    auto record = parse_bounded(stmt->column_text(0));
    // A record that is not an object is skipped, but the LIMIT has already counted it, so the list
    // may come out shorter than kScheduleRunsListed.
    if (record.is_object()) runs.push_back(std::move(record));
  }
  // step answers false both at the end of the rows and on a failure; only `error` tells them
  // apart.
  if (!error.is_ok()) return error;
  return runs;
}

Result<nlohmann::json> schedule_of(Database* db, std::int64_t preset_id) {
  auto stmt = db->prepare("SELECT schedule_json, updated_at FROM preset_schedules WHERE preset_id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, preset_id);
  Status error;
  // No row and no error means the preset has no schedule, which is answered as not found.
  if (!stmt->step(&error)) return error.is_ok() ? no_schedule() : error;
  auto schedule = parse_bounded(stmt->column_text(0));
  nlohmann::json out{{"presetId", preset_key(preset_id)},
                     {"schedule", schedule.is_object() ? schedule : nlohmann::json::object()},
                     {"updatedAt", stmt->column_text(1)}};
  auto runs = runs_of(db, preset_id);
  if (!runs.is_ok()) return runs.status();
  out["runs"] = std::move(*runs);
  return out;
}

Result<bool> preset_exists(Database* db, std::int64_t preset_id) {
  auto stmt = db->prepare("SELECT 1 FROM presets WHERE id = ?1");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, preset_id);
  Status error;
  const bool found = stmt->step(&error);
  if (!error.is_ok()) return error;
  return found;
}

}  // namespace

Result<nlohmann::json> list_schedules(Database* db) {
  auto stmt = db->prepare("SELECT preset_id FROM preset_schedules ORDER BY preset_id");
  if (!stmt.is_ok()) return stmt.status();
  // The ids are gathered first, so this query has run to its end before schedule_of starts its
  // own. One schedule that fails to read fails the whole listing.
  std::vector<std::int64_t> ids;
  Status error;
  while (stmt->step(&error)) ids.push_back(stmt->column_int(0));
  if (!error.is_ok()) return error;
  auto out = nlohmann::json::array();
  for (const auto id : ids) {
    auto entry = schedule_of(db, id);
    if (!entry.is_ok()) return entry.status();
    out.push_back(std::move(*entry));
  }
  return out;
}

Result<nlohmann::json> save_schedule(Database* db, std::int64_t preset_id, const nlohmann::json& schedule,
                                     const std::string& now) {
  if (!schedule.is_object()) return bad_input("Send the schedule as a JSON object.");
  auto exists = preset_exists(db, preset_id);
  if (!exists.is_ok()) return exists.status();
  // Checked before writing, so that a missing preset gets a not-found answer rather than a
  // schedule of its own.
  if (!*exists) return Status::error(ErrorKind::kNotFound, "That preset no longer exists.");
  // A second save overwrites the preset's row and leaves its run records alone.
  auto stmt = db->prepare(
      "INSERT INTO preset_schedules (preset_id, schedule_json, updated_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(preset_id) DO UPDATE SET schedule_json = excluded.schedule_json, updated_at = excluded.updated_at");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, preset_id).bind(2, schedule.dump()).bind(3, now);
  if (auto s = stmt->run(); !s.is_ok()) return s;
  return schedule_of(db, preset_id);
}

Status delete_schedule(Database* db, std::int64_t preset_id) {
  // The records go first and a failure stops the loop, so the schedule is not deleted unless the
  // deletion of its records succeeded.
  for (const char* sql :
       {"DELETE FROM schedule_runs WHERE preset_id = ?1", "DELETE FROM preset_schedules WHERE preset_id = ?1"}) {
    auto stmt = db->prepare(sql);
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, preset_id);
    if (auto s = stmt->run(); !s.is_ok()) return s;
  }
  return Status::ok();
}

Result<nlohmann::json> record_schedule_run(Database* db, std::int64_t preset_id, const nlohmann::json& record,
                                           const std::string& now) {
  if (!record.is_object()) return bad_input("Send the run's record as a JSON object.");
  const auto due = record.find("dueAt");
  // The order matters: the end check must come before `due` is dereferenced, and the type check
  // before it is read as a text.
  if (due == record.end() || !due->is_string() || due->get<std::string>().empty())
    return bad_input("The run's record needs the due time it handled (dueAt).");
  // Called for its not-found answer, which keeps a run from being recorded for a preset without a
  // schedule; the JSON it builds is not used.
  auto current = schedule_of(db, preset_id);
  if (!current.is_ok()) return current.status();
  auto stmt = db->prepare(
      "INSERT INTO schedule_runs (preset_id, due_at, record_json, updated_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(preset_id, due_at) DO UPDATE SET record_json = excluded.record_json, "
      "updated_at = excluded.updated_at");
  if (!stmt.is_ok()) return stmt.status();
  stmt->bind(1, preset_id).bind(2, due->get<std::string>()).bind(3, record.dump()).bind(4, now);
  if (auto s = stmt->run(); !s.is_ok()) return s;
  // Runs after the insert, so the new record counts towards the limit: with 100 kept, a 101st
  // pushes out the one with the smallest `due_at`. That can be the new record itself when its due
  // time is older than all the others.
  auto trim = db->prepare(
      "DELETE FROM schedule_runs WHERE preset_id = ?1 AND due_at NOT IN "
      "(SELECT due_at FROM schedule_runs WHERE preset_id = ?1 ORDER BY due_at DESC LIMIT ?2)");
  if (!trim.is_ok()) return trim.status();
  trim->bind(1, preset_id).bind(2, static_cast<std::int64_t>(kScheduleRunsKept));
  if (auto s = trim->run(); !s.is_ok()) return s;
  // Read again after the trim, so the reply shows the runs as they now stand.
  return schedule_of(db, preset_id);
}

}  // namespace tidora::service::store
