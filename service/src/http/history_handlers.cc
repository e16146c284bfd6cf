#include "http/history_handlers.h"

#include <httplib.h>

#include "http/query.h"

namespace tidora::service::http {
namespace {

constexpr int kDefaultCopies = 200;
constexpr int kDefaultLogs = 100;

Result<nlohmann::json> copies_and_logs(store::HistoryStore& history, int copies, int logs) {
  auto records = history.saved_copies(copies);
  if (!records.is_ok()) return records.status();
  auto entries = history.job_logs(logs);
  if (!entries.is_ok()) return entries.status();
  return nlohmann::json{{"archiveRecords", std::move(*records)}, {"logs", std::move(*entries)}};
}

}  // namespace

Reply record_job_run(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto run = store::parse_run_record(req.http.body);
  if (!run.is_ok()) return Reply::error(run.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto run_id = (*history)->record_run(*run, iso_utc(clock.now()));
  if (!run_id.is_ok()) return Reply::error(run_id.status());
  auto out = copies_and_logs(**history, kDefaultCopies, kDefaultLogs);
  if (!out.is_ok()) return Reply::error(out.status());
  (*out)["ok"] = true;
  (*out)["runId"] = "run-" + std::to_string(*run_id);
  return Reply::of(out);
}

Reply list_saved_copies(const ApiRequest& req, store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto limit = int_param(req, "limit", kDefaultCopies, 1, store::HistoryStore::kMaxLimit);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto records = (*history)->saved_copies(*limit);
  if (!records.is_ok()) return Reply::error(records.status());
  return Reply::of(nlohmann::json{{"records", std::move(*records)}});
}

Reply list_job_logs(const ApiRequest& req, store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto limit = int_param(req, "limit", kDefaultLogs, 1, store::HistoryStore::kMaxLimit);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto logs = (*history)->job_logs(*limit);
  if (!logs.is_ok()) return Reply::error(logs.status());
  return Reply::of(nlohmann::json{{"logs", std::move(*logs)}});
}

}  // namespace tidora::service::http
