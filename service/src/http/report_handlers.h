// Handlers of a ledger run's report (/api/ledger/runs/N/report…): every item with its outcome in
// words, a page at a time, and the whole report as a CSV or JSON file. Thin: check the parameters,
// read under the history's lock, serialise; the file is streamed.
#pragma once

#include "core/clock.h"
#include "http/api_server.h"
#include "store/history_handle.h"

namespace tidora::service::http {

// `outcome` (all unless given), `from`, `limit`, `counts=1` for the items per outcome.
Reply run_report_page(const ApiRequest& req, store::HistoryHandle& history);
// `format` csv or json, `outcome` as above.
Reply run_report_export(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);

}  // namespace tidora::service::http
