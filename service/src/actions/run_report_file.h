// A run's report as a file the person keeps (CSV or JSON): its rows read a page at a time from
// the ledger as the answer is sent, so a 100,000-item run's report is never held whole.
#pragma once

#include <cstdint>
#include <string>

#include "actions/paged_file.h"
#include "ledger/run_report.h"
#include "store/history_store.h"

namespace tidora::service::actions {

// The report of `run`, only items of `outcome` unless it is "all", dated `exported_at`. An unknown
// run or outcome fails here, before the answer begins, so it is a clear error and not an empty file.
Result<FilePieces> run_report_file(store::HistoryStore& history, ledger::report::Format format, std::int64_t run,
                                   std::string outcome, std::string exported_at);

}  // namespace tidora::service::actions
