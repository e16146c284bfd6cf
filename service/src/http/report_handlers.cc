#include "http/report_handlers.h"

#include <cstdio>
#include <memory>

#include "http/query.h"
#include "ledger/run_report.h"

namespace tidora::service::http {
namespace {

constexpr int kExportPage = 500;

Result<std::int64_t> run_of(const ApiRequest& req) {
  return path_number(req, 1, Status::error(ErrorKind::kNotFound, "There is no such run in the ledger."));
}

std::string outcome_of(const ApiRequest& req) {
  std::string outcome = req.param("outcome");
  return outcome.empty() ? "all" : outcome;
}

// The file's progress between pieces: a page of rows at a time, each read under the lock alone.
struct ExportState {
  store::HistoryStore* history;
  std::unique_ptr<ledger::report::Writer> writer;
  std::int64_t run = 0;
  std::string outcome;
  std::int64_t from = 0;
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
  auto page = state.history->locked([&](store::Database& db) {
    return ledger::report::page(db, state.run, state.outcome, state.from, kExportPage, false);
  });
  if (page.is_ok()) *piece += state.writer->rows((*page)["items"]);
  // A failed page ends the file where it is: the answer has begun, so no error status can follow.
  if (!page.is_ok() || (*page)["next"].is_null()) {
    if (!page.is_ok()) std::fprintf(stderr, "tidora-api: report stopped early: %s\n", page.status().message().c_str());
    state.finished = true;
    *piece += state.writer->end();
    return false;
  }
  state.from = (*page)["next"].get<std::int64_t>();
  return true;
}

}  // namespace

Reply run_report_page(const ApiRequest& req, store::HistoryHandle& handle) {
  auto run = run_of(req);
  if (!run.is_ok()) return Reply::error(run.status());
  auto from = int_param(req, "from", 0, 0, 2000000000);
  if (!from.is_ok()) return Reply::error(from.status());
  auto limit = int_param(req, "limit", 200, 1, ledger::report::kMaxPage);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  bool counts = req.param("counts") == "1";
  return Reply::of((*history)->locked(
      [&](store::Database& db) { return ledger::report::page(db, *run, outcome_of(req), *from, *limit, counts); }));
}

Reply run_report_export(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto run = run_of(req);
  if (!run.is_ok()) return Reply::error(run.status());
  auto format = ledger::report::parse_format(req.param("format"));
  if (!format.is_ok()) return Reply::error(format.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  // Checked before the answer begins, so an unknown run or outcome is a clear error, not an empty file.
  auto first = (*history)->locked(
      [&](store::Database& db) { return ledger::report::page(db, *run, outcome_of(req), 0, 1, false); });
  if (!first.is_ok()) return Reply::error(first.status());
  auto state = std::make_shared<ExportState>();
  state->history = *history;
  state->writer = ledger::report::Writer::make(*format, *run, iso_utc(clock.now()));
  state->run = *run;
  state->outcome = outcome_of(req);
  Reply reply;
  reply.stream = [state](std::string* piece) { return next_piece(*state, piece); };
  reply.stream_type = ledger::report::content_type(*format);
  reply.download_name = ledger::report::file_name(*format, *run);
  return reply;
}

}  // namespace tidora::service::http
