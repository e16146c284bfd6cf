/*
 * Checks the run and outcome with a small read, then hands a paged file three callbacks that share
 * one writer and one place in the ledger. The history is borrowed by reference, so it must outlive
 * the returned pieces.
 */
#include "actions/run_report_file.h"

#include <memory>

namespace tidora::service::actions {
namespace {

constexpr int kReportPage = 500;

}  // namespace

Result<FilePieces> run_report_file(store::HistoryStore& history, ledger::report::Format format, std::int64_t run,
                                   std::string outcome, std::string exported_at) {
  // One row is enough to bring out an error; its content is dropped and the file reads from 0
  // again.
  auto first = history.locked([&](store::Database& db) { return ledger::report::page(db, run, outcome, 0, 1, false); });
  if (!first.is_ok()) return first.status();
  std::shared_ptr<ledger::report::Writer> writer = ledger::report::Writer::make(format, run, std::move(exported_at));
  auto from = std::make_shared<std::int64_t>(0);
  PagedFile file;
  file.begin = writer->begin();
  file.page = [&history, writer, from, run, outcome](bool* more) -> Result<std::string> {
    auto page = history.locked(
        [&](store::Database& db) { return ledger::report::page(db, run, outcome, *from, kReportPage, false); });
    if (!page.is_ok()) return page.status();
    *more = !(*page)["next"].is_null();
    // On the last page `next` is null, and get() on a null would throw.
    if (*more) *from = (*page)["next"].get<std::int64_t>();
    return writer->rows((*page)["items"]);
  };
  file.end = [writer] { return writer->end(); };
  return paged_file(std::move(file), "report");
}

}  // namespace tidora::service::actions
