#include "http/control_handlers.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>

#include "store/copy_export.h"
#include "store/preset_store.h"

namespace tidora::service::http {
namespace {

constexpr int kExportPage = 500;

Result<std::int64_t> preset_id(const ApiRequest& req) {
  const std::string text = req.match(1);
  if (text.empty() || text.size() > 18) return bad_input("Name the preset by its id.");
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return bad_input("Name the preset by its id.");
  }
  return static_cast<std::int64_t>(std::stoll(text));
}

std::string name_member(const ApiRequest& req) {
  auto it = req.body.find("name");
  return it != req.body.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string search_needle(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The export's progress between pieces: copies are read newest first, a page at a time, each page
// under the store's lock only while it is read, so runs can be recorded during a long export.
struct ExportState {
  store::HistoryStore* history;
  std::unique_ptr<store::ExportWriter> writer;
  std::string needle;
  std::int64_t before = std::numeric_limits<std::int64_t>::max();
  bool begun = false;
  bool finished = false;
};

bool next_piece(ExportState& state, std::string* piece) {
  if (!state.begun) {
    state.begun = true;
    *piece = state.writer->begin();
    return true;
  }
  if (state.finished) return false;
  int read = 0;
  state.history->locked([&](store::Database& db) {
    auto stmt = db.prepare(
        "SELECT seq, stored_at, record_json FROM saved_copies WHERE seq < ?1 ORDER BY seq DESC LIMIT ?2");
    if (!stmt.is_ok()) return;
    stmt->bind(1, state.before).bind(2, std::int64_t{kExportPage});
    Status error;
    const bool as_text = state.needle.empty() && state.writer->takes_text();
    while (stmt->step(&error)) {
      ++read;
      state.before = stmt->column_int(0);
      if (as_text) {
        *piece += state.writer->copy_text(stmt->column_text(2), "copy-" + std::to_string(state.before), stmt->column_text(1));
        continue;
      }
      auto record = nlohmann::json::parse(stmt->column_text(2), nullptr, false);
      if (!record.is_object() || !store::copy_matches(record, state.needle)) continue;
      record["copyId"] = "copy-" + std::to_string(state.before);
      record["storedAt"] = stmt->column_text(1);
      *piece += state.writer->copy(record);
    }
  });
  if (read < kExportPage) {
    state.finished = true;
    *piece += state.writer->end();
    return false;
  }
  return true;
}

}  // namespace

Reply list_presets(store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto presets = (*history)->locked([](store::Database& db) { return store::list_presets(&db); });
  if (!presets.is_ok()) return Reply::error(presets.status());
  return Reply::of(nlohmann::json{{"presets", std::move(*presets)}});
}

Reply save_preset(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto job = req.body.find("job");
  if (job == req.body.end() || !job->is_object()) return Reply::error(bad_input("Send the preset's job as a JSON object."));
  const auto now = iso_utc(clock.now());
  return Reply::of((*history)->locked([&](store::Database& db) { return store::save_preset(&db, name_member(req), *job, now); }));
}

Reply rename_preset(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  const auto now = iso_utc(clock.now());
  return Reply::of((*history)->locked([&](store::Database& db) { return store::rename_preset(&db, *id, name_member(req), now); }));
}

Reply delete_preset(const ApiRequest& req, store::HistoryHandle& handle) {
  auto id = preset_id(req);
  if (!id.is_ok()) return Reply::error(id.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto done = (*history)->locked([&](store::Database& db) { return store::delete_preset(&db, *id); });
  if (!done.is_ok()) return Reply::error(done);
  return Reply::of(nlohmann::json{{"ok", true}});
}

Reply export_saved_copies(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto format = store::parse_export_format(req.param("format"));
  if (!format.is_ok()) return Reply::error(format.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto state = std::make_shared<ExportState>();
  state->history = *history;
  state->writer = store::ExportWriter::make(*format, iso_utc(clock.now()));
  state->needle = search_needle(req.param("q"));
  Reply reply;
  reply.stream = [state](std::string* piece) { return next_piece(*state, piece); };
  reply.stream_type = store::export_content_type(*format);
  reply.download_name = store::export_file_name(*format);
  return reply;
}

}  // namespace tidora::service::http
