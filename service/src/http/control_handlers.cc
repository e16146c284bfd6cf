/*
 * Carries preset and export requests to the store. The preset handlers open the history through
 * its handle, run one store call inside `locked`, and turn the result into a reply; a failure at
 * any step ends the request with that step's error. The export differs: it hands back a stream
 * that the server pulls piece by piece after the handler has returned.
 */
#include "http/control_handlers.h"

#include <cstdint>

#include "actions/saved_copy_export.h"
#include "http/query.h"
#include "store/copy_export.h"
#include "store/preset_store.h"

namespace tidora::service::http {
namespace {

// Rename and delete call this before opening the history, so a bad id is refused without touching
// the store.
Result<std::int64_t> preset_id(const ApiRequest& req) {
  return path_number(req, 1, bad_input("Name the preset by its id."));
}

// A missing name and one that is not text both become an empty text; judging it is left to the
// store call.
std::string name_member(const ApiRequest& req) {
  auto it = req.body.find("name");
  return it != req.body.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Reply list_presets(const ApiRequest& req, store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  // Stays unset when the request has no `account`, so the store can tell that apart from a named
  // one.
  std::optional<std::string> account;
  if (req.has_param("account")) account = req.param("account");
  auto presets = (*history)->locked([&](store::Database& db) { return store::list_presets(&db, account); });
  if (!presets.is_ok()) return Reply::error(presets.status());
  return Reply::of(nlohmann::json{{"presets", std::move(*presets)}});
}

Reply save_preset(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto job = req.body.find("job");
  // Only the outer shape is checked here; the job's members go to the store as sent.
  if (job == req.body.end() || !job->is_object())
    return Reply::error(bad_input("Send the preset's job as a JSON object."));
  // Taken before the lock, so time spent waiting for it does not shift the stamp.
  const auto now = iso_utc(clock.now());
  return Reply::of(
      (*history)->locked([&](store::Database& db) { return store::save_preset(&db, name_member(req), *job, now); }));
}

Reply rename_preset(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  const auto now = iso_utc(clock.now());
  return Reply::of(
      (*history)->locked([&](store::Database& db) { return store::rename_preset(&db, *id, name_member(req), now); }));
}

Reply delete_preset(const ApiRequest& req, store::HistoryHandle& handle) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto done = (*history)->locked([&](store::Database& db) { return store::delete_preset(&db, *id); });
  // Deleting yields a bare status with nothing to show, hence the fixed `ok` answer.
  if (!done.is_ok()) return Reply::error(done);
  return Reply::of(nlohmann::json{{"ok", true}});
}

Reply export_saved_copies(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  // Format and history are checked first, while an error can still be the whole reply; once
  // streaming starts, the status has already been sent.
  auto format = store::parse_export_format(req.param("format"));
  if (!format.is_ok()) return Reply::error(format.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  Reply reply;
  reply.stream =
      actions::saved_copy_export(**history, *format, iso_utc(clock.now()), req.param("q"), req.param("account"));
  // Type and file name come from the same parsed format as the stream, so the three agree.
  reply.stream_type = store::export_content_type(*format);
  reply.download_name = store::export_file_name(*format);
  return reply;
}

}  // namespace tidora::service::http
