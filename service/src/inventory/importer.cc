// The importer's own part: opening the inventory beside the history, the stored record of the
// newest import, its progress as the page reads it, and what the history load asks of it.
#include "inventory/importer.h"

#include "core/ascii_case.h"
#include "inventory/import_files.h"

namespace tidora::service::inventory {

using import_files::stored_files;
using import_files::stored_summary;
using nlohmann::json;

Importer::Importer(std::string folder, std::string database, store::HistoryHandle& history, Clock& clock, Reddit reddit,
                   std::chrono::seconds idle)
    : folder_(std::move(folder)),
      database_(std::move(database)),
      history_(history),
      clock_(clock),
      reddit_(std::move(reddit)),
      idle_(idle) {}

Importer::~Importer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Importer::start() {
  std::lock_guard lock(mu_);
  work_ = true;
  worker_ = std::thread([this] { run(); });
}

Result<InventoryStore*> Importer::store() {
  std::lock_guard lock(open_mu_);
  if (!opened_) {
    opened_ = true;
    // The history store creates and migrates the schema; open beside it once it has.
    auto history = history_.get();
    if (!history.is_ok()) {
      open_failure_ = history.status();
    } else {
      // A history file found damaged is read, never written, by the inventory too.
      const Status refusal = (*history)->locked([](store::Database& db) { return db.write_refusal(); });
      auto opened = InventoryStore::open(database_, refusal);
      if (opened.is_ok())
        store_ = std::move(*opened);
      else
        open_failure_ = opened.status();
    }
  }
  if (!store_) return open_failure_;
  return store_.get();
}

Result<ImportRecord> Importer::current_record() {
  auto s = store();
  if (!s.is_ok()) return s.status();
  auto latest = (*s)->latest_import();
  if (!latest.is_ok()) return latest.status();
  if (!latest->has_value()) return Status::error(ErrorKind::kNotFound, "No import has been started.");
  return **latest;
}

void Importer::save(ImportRecord& record, const json& summary) {
  // Every text in it is valid UTF-8 already; the replacing dump is a guard, never a stop.
  record.summary_json = summary.dump(-1, ' ', false, json::error_handler_t::replace);
  if (auto s = store(); s.is_ok()) (void)(*s)->update_import(record);
}

Result<json> Importer::status() {
  auto record = current_record();
  if (!record.is_ok()) {
    if (record.status().kind() == ErrorKind::kNotFound) return json{{"phase", "none"}};
    return record.status();
  }
  json out = stored_summary(record->summary_json);
  {
    std::lock_guard lock(mu_);
    if (live_.value("importId", std::int64_t{-1}) == record->id) out.update(live_);
  }
  json files = json::array();
  for (const auto& f : stored_files(record->files_json)) {
    files.push_back(
        {{"name", f.value("name", "")}, {"size", f.value("size", 0)}, {"received", f.value("received", 0)}});
  }
  out["importId"] = record->id;
  out["phase"] = record->phase;
  out["account"] = record->account;
  out["startedAt"] = record->started_at;
  out["files"] = files;
  // Counting is a scan of the account's items: while the worker writes them, the page's polls
  // share one count every two seconds instead of taking turns with the writes.
  const bool working = record->phase == "reading" || record->phase == "hydrating";
  std::lock_guard lock(counts_mu_);
  if (!working || counts_.is_null() || clock_.now() - counted_at_ > std::chrono::seconds(2)) {
    counts_ = nullptr;
    if (record->phase != "reading") {
      if (auto c = (*store())->counts(record->account); c.is_ok()) {
        counts_ = json::object();
        for (const auto& [state, n] : *c) counts_[state] = n;
        counted_at_ = clock_.now();
      }
    }
  }
  if (!counts_.is_null()) out["inventory"] = counts_;
  return out;
}

Status Importer::read_back_changed(const std::string& username) {
  auto s = store();
  if (!s.is_ok()) return s.status();
  const std::string account = account_key(username);
  for (int round = 0; round < 50; ++round) {
    auto stale = (*s)->to_read(account, kInfoBatch, true);
    if (!stale.is_ok()) return stale.status();
    if (stale->empty()) break;
    auto reader = reddit_.reader(account);
    if (!reader) break;  // signed out meanwhile: read again at the next load
    auto read = hydrate_batch(**s, reader->second, account, username, *stale, iso_utc(clock_.now()), false);
    if (!read.is_ok()) return read.status();
  }
  return Status::ok();
}

Result<std::map<std::string, std::int64_t>> Importer::counts(const std::string& username) {
  auto s = store();
  if (!s.is_ok()) return s.status();
  return (*s)->counts(account_key(username));
}

void Importer::item_changed(const std::string& username, const std::string& fullname) {
  if (auto s = store(); s.is_ok()) (void)(*s)->mark_stale(account_key(username), fullname);
}

}  // namespace tidora::service::inventory
