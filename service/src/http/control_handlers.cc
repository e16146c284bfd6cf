#include "http/control_handlers.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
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

// The export's progress between pieces: copies are read newest first, a page at a time through
// the same query (search and account) as the Saved Copies screen's pages, so the file holds exactly
// the copies the screen finds; each page holds the store's lock only while it is read.
struct ExportState {
  store::HistoryStore* history;
  std::unique_ptr<store::ExportWriter> writer;
  store::CopyQuery query;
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
  auto page = state.history->saved_copy_page(state.query);
  if (page.is_ok()) *piece += state.writer->copies(page->records_json);
  // A failed page ends the file where it is: the answer has begun, so no error status can follow.
  if (!page.is_ok() || !page->next.has_value()) {
    if (!page.is_ok()) std::fprintf(stderr, "tidora-api: export stopped early: %s\n", page.status().message().c_str());
    state.finished = true;
    *piece += state.writer->end();
    return false;
  }
  state.query.before = page->next;
  return true;
}

}  // namespace

Reply list_presets(const ApiRequest& req, store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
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
  if (job == req.body.end() || !job->is_object())
    return Reply::error(bad_input("Send the preset's job as a JSON object."));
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
  state->query.limit = kExportPage;
  state->query.search = req.param("q");
  state->query.account_prefix = req.param("account");
  Reply reply;
  reply.stream = [state](std::string* piece) { return next_piece(*state, piece); };
  reply.stream_type = store::export_content_type(*format);
  reply.download_name = store::export_file_name(*format);
  return reply;
}

}  // namespace tidora::service::http
