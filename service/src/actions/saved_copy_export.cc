#include "actions/saved_copy_export.h"

#include <cstdio>
#include <memory>

namespace tidora::service::actions {
namespace {

constexpr int kExportPage = 500;

// The export's progress between pieces.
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

ExportPieces saved_copy_export(store::HistoryStore& history, store::ExportFormat format, std::string exported_at,
                               std::string search, std::string account) {
  auto state = std::make_shared<ExportState>();
  state->history = &history;
  state->writer = store::ExportWriter::make(format, std::move(exported_at));
  state->query.limit = kExportPage;
  state->query.search = std::move(search);
  state->query.account_prefix = std::move(account);
  return [state](std::string* piece) { return next_piece(*state, piece); };
}

}  // namespace tidora::service::actions
