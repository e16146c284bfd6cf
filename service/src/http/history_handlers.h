// Handlers of the local history: /api/job-runs, /api/archive and /api/job-logs. Thin: parse,
// call the store, serialise.
#pragma once

#include "core/clock.h"
#include "http/api_server.h"
#include "store/history_handle.h"

namespace tidora::service::http {

Reply record_job_run(const ApiRequest& req, store::HistoryHandle& history, Clock& clock);
Reply list_saved_copies(const ApiRequest& req, store::HistoryHandle& history);
Reply list_job_logs(const ApiRequest& req, store::HistoryHandle& history);

}  // namespace tidora::service::http
