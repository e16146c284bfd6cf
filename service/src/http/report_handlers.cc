/*
 * Answers for a ledger run's report, as one JSON page or as a whole file. Both handlers check
 * their parameters before asking for the history, so a bad request is refused without it, and the
 * first failure becomes the reply. The page is read inside the history's lock, while the export is
 * handed the history itself and puts the resulting piece function into the reply.
 */
#include "http/report_handlers.h"

#include "actions/run_report_file.h"
#include "http/query.h"
#include "ledger/run_report.h"

namespace tidora::service::http {
namespace {

Result<std::int64_t> run_of(const ApiRequest& req) {
  return path_number(req, 1, Status::error(ErrorKind::kNotFound, "There is no such run in the ledger."));
}

std::string outcome_of(const ApiRequest& req) {
  std::string outcome = req.param("outcome");
  return outcome.empty() ? "all" : outcome;
}

}  // namespace

Reply run_report_page(const ApiRequest& req, store::HistoryHandle& handle) {
  auto run = run_of(req);
  if (!run.is_ok()) return Reply::error(run.status());
  auto from = int_param(req, "from", 0, 0, 2000000000);
  if (!from.is_ok()) return Reply::error(from.status());
  // With the defaults the first page is items 0 to 199, and the next is asked for with from=200.
  auto limit = int_param(req, "limit", 200, 1, ledger::report::kMaxPage);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  // Exactly `1` turns the counts on; `true` or an absent parameter leaves them off.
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
  // The time is read once here, before a piece is sent, so a long download does not shift it.
  auto file = actions::run_report_file(**history, *format, *run, outcome_of(req), iso_utc(clock.now()));
  if (!file.is_ok()) return Reply::error(file.status());
  Reply reply;
  reply.stream = std::move(*file);
  reply.stream_type = ledger::report::content_type(*format);
  reply.download_name = ledger::report::file_name(*format, *run);
  return reply;
}

}  // namespace tidora::service::http
