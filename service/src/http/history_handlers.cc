/*
 * Turns history requests into store calls and the results into JSON answers. Each handler borrows
 * the store through its handle and answers with the first failing step's status. Recording a run
 * writes first and then reads copies and logs from the same borrowed store, so one answer carries
 * both. The list of copies is built as text, because the store already delivers its records
 * serialised.
 */
#include "http/history_handlers.h"

#include <httplib.h>

#include <cstdlib>

#include "http/query.h"

namespace tidora::service::http {
namespace {

constexpr int kDefaultCopies = 200;
constexpr int kDefaultLogs = 100;

// Takes the store already borrowed, so the caller reads through the handle it wrote with. The
// copies are read first; if that fails, the logs are not asked for.
Result<nlohmann::json> copies_and_logs(store::HistoryStore& history, int copies, int logs) {
  auto records = history.saved_copies(copies);
  if (!records.is_ok()) return records.status();
  auto entries = history.job_logs(logs);
  if (!entries.is_ok()) return entries.status();
  return nlohmann::json{{"archiveRecords", std::move(*records)}, {"logs", std::move(*entries)}};
}

}  // namespace

// The body is parsed before the store is borrowed, so a malformed run is refused without touching
// the history.
Reply record_job_run(const ApiRequest& req, store::HistoryHandle& handle, Clock& clock) {
  auto run = store::parse_run_record(req.http.body);
  if (!run.is_ok()) return Reply::error(run.status());
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  // The time handed over is the service's own clock as UTC text.
  auto run_id = (*history)->record_run(*run, iso_utc(clock.now()));
  if (!run_id.is_ok()) return Reply::error(run_id.status());
  auto out = copies_and_logs(**history, kDefaultCopies, kDefaultLogs);
  if (!out.is_ok()) return Reply::error(out.status());
  (*out)["ok"] = true;
  (*out)["runId"] = "run-" + std::to_string(*run_id);
  return Reply::of(out);
}

// GET /api/archive: `limit` (1 to 1000, default 200), `cursor` (the `nextCursor` of the page
// before), `q` (search words), `account` (an account id, or a prefix ending in ":" such as
// `reddit-live:` for every account of a service) and `total=1` (count every saved copy).
// Answers {"records": [...], "nextCursor": text or null} (plus "total").
Reply list_saved_copies(const ApiRequest& req, store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  auto limit = int_param(req, "limit", kDefaultCopies, 1, store::HistoryStore::kMaxLimit);
  if (!limit.is_ok()) return Reply::error(limit.status());
  store::CopyQuery query;
  query.limit = *limit;
  if (std::string cursor = req.param("cursor"); !cursor.empty()) {
    char* end = nullptr;
    long long before = std::strtoll(cursor.c_str(), &end, 10);
    // `strtoll` stops at the first character it cannot use, so "12x" leaves `end` short of the
    // terminator and is refused. The 18-character cap keeps accepted values below the 64-bit
    // limit, and "0" or "-5" fail the lower bound.
    if (*end != '\0' || before < 1 || cursor.size() > 18) {
      return Reply::error(bad_input("`cursor` must be the nextCursor of an earlier answer, not \"" + cursor + "\"."));
    }
    query.before = before;
  }
  query.search = req.param("q");
  if (query.search.size() > 500)
    return Reply::error(bad_input("`q` is longer than the 500 characters a search may have."));
  query.account_prefix = req.param("account");
  auto page = (*history)->saved_copy_page(query);
  if (!page.is_ok()) return Reply::error(page.status());
  // The records are spliced in as they are, without being parsed again. The next position is
  // written as quoted text, 41 as "41", which is the form `cursor` accepts on the following
  // request.
  std::string text = "{\"records\":" + page->records_json + ",\"nextCursor\":" +
                     (page->next ? "\"" + std::to_string(*page->next) + "\"" : std::string("null"));
  if (req.param("total") == "1") {
    const std::string& account = query.account_prefix;
    // Only a full account id narrows the count; a prefix such as `reddit-live:` is not passed on.
    // The search words play no part in this number.
    auto total = (*history)->saved_copy_total(!account.empty() && account.back() != ':' ? account : "");
    if (!total.is_ok()) return Reply::error(total.status());
    text += ",\"total\":" + std::to_string(*total);
  }
  Reply reply;
  reply.json_text = text + "}";
  return reply;
}

Reply list_job_logs(const ApiRequest& req, store::HistoryHandle& handle) {
  auto history = handle.get();
  if (!history.is_ok()) return Reply::error(history.status());
  // Out-of-range limits are clamped rather than refused: `limit=0` reads one entry.
  auto limit = int_param(req, "limit", kDefaultLogs, 1, store::HistoryStore::kMaxLimit);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto logs = (*history)->job_logs(*limit);
  if (!logs.is_ok()) return Reply::error(logs.status());
  return Reply::of(nlohmann::json{{"logs", std::move(*logs)}});
}

}  // namespace tidora::service::http
