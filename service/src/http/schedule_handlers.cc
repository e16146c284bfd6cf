/*
 * Serves the schedules kept per preset and the switch for the background start. Handlers that name
 * a preset check its id first, then any object the body must carry, and ask for the history last,
 * so malformed requests never reach the store. Store calls run inside the history's lock, and
 * their results or failures become the reply.
 */
#include "http/schedule_handlers.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "store/schedule_store.h"

namespace tidora::service::http {
namespace {

Result<std::int64_t> preset_id(const ApiRequest& req) {
  const std::string text = req.match(1);
  // Eighteen digits at most keep std::stoll from overflowing: 999999999999999999 fits in 64 bits,
  // while some 19-digit numbers do not. The digit check below also matters, as stoll would accept
  // "-5" and read "12abc" as 12.
  if (text.empty() || text.size() > 18) return bad_input("Name the preset by its id.");
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return bad_input("Name the preset by its id.");
  }
  return static_cast<std::int64_t>(std::stoll(text));
}

// The member `key` of the body as an object, or a clear error.
Result<nlohmann::json> object_member(const ApiRequest& req, const char* key, const char* what) {
  auto it = req.body.find(key);
  // An absent member, a null, a text and an array are all refused here, so callers get a real
  // object, though it may be empty.
  if (it == req.body.end() || !it->is_object())
    return bad_input(std::string("Send the ") + what + " as a JSON object in `" + key + "`.");
  return *it;
}

}  // namespace

Reply list_schedules(store::HistoryHandle& handle, const BackgroundStart& background) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto schedules = (*history)->locked([](store::Database& db) { return store::list_schedules(&db); });
  if (!schedules.is_ok()) return Reply::error(schedules.status());
  nlohmann::json out{{"schedules", std::move(*schedules)}};
  if (background) {
    // The empty request names no change, so it serves to ask for the state. This runs after the
    // lock is released, and a failure merely leaves `background` out: the schedules are still
    // answered.
    auto state = background(nlohmann::json::object());
    if (state.is_ok()) out["background"] = std::move(*state);
  }
  return Reply::of(std::move(out));
}

Reply save_schedule(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto schedule = object_member(req, "schedule", "schedule");
  if (!schedule.is_ok()) return Reply::error(schedule.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  // Read before the lock is taken, so a wait for the database does not move the recorded time.
  const auto now = iso_utc(clock.now());
  return Reply::of(
      (*history)->locked([&](store::Database& db) { return store::save_schedule(&db, *id, *schedule, now); }));
}

Reply delete_schedule(const ApiRequest& req, store::HistoryHandle& handle) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto done = (*history)->locked([&](store::Database& db) { return store::delete_schedule(&db, *id); });
  // Deleting yields a bare status with no value to send, so success is answered as `ok`.
  if (!done.is_ok()) return Reply::error(done);
  return Reply::of(nlohmann::json{{"ok", true}});
}

Reply record_schedule_run(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto record = object_member(req, "run", "run's record");
  if (!record.is_ok()) return Reply::error(record.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  const auto now = iso_utc(clock.now());
  return Reply::of(
      (*history)->locked([&](store::Database& db) { return store::record_schedule_run(&db, *id, *record, now); }));
}

Reply set_background_start(const ApiRequest& req, const BackgroundStart& background) {
  auto enabled = req.body.find("enabled");
  // Just true and false pass; 1, "true" and null are refused rather than converted.
  if (enabled == req.body.end() || !enabled->is_boolean())
    return Reply::error(bad_input("Say whether the background start is on (`enabled`: true or false)."));
  // Calling an empty std::function throws, so this check must come before the call.
  if (!background) return Reply::error(bad_input("This Tidora cannot start by itself in the background."));
  // The whole body is passed on, so `dueTimes` travels with `enabled`.
  return Reply::of(background(req.body));
}

}  // namespace tidora::service::http
