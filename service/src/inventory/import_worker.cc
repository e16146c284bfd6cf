// The import's worker: reads the received files into the inventory, then reads every item back
// from Reddit (100 a request), refusing an export that is mostly other people's, and reports its
// progress and the time left. After a restart it carries on with the phase the record names, but
// an import cut short twice in a row without getting further is ended as failed with the reason,
// so nothing in an export can stop the service at every start. Whatever goes wrong inside the
// worker ends the import as failed with a reason the page shows, never the service.
#include <exception>
#include <filesystem>

#include "core/ascii_case.h"
#include "inventory/export_reader.h"
#include "inventory/import_files.h"
#include "inventory/importer.h"

namespace tidora::service::inventory {
namespace {

using import_files::int_of;
using import_files::part_path;
using import_files::stored_files;
using import_files::stored_summary;
using nlohmann::json;

// The share of foreign items, among the first ones read back, that marks another account's export.
constexpr int kForeignCheckAfter = 300;
constexpr auto kRetryWait = std::chrono::seconds(30);
// How often a read-back waiting for the person to sign in looks again.
constexpr auto kSignInWait = std::chrono::seconds(2);
// How often the worker looks for a session the page has left (and its files to remove).
constexpr auto kLookEvery = std::chrono::seconds(30);

std::string cut_short_reason(const std::string& phase) {
  return std::string("Tidora stopped this import: it was cut short twice in a row while ") +
         (phase == "reading" ? "reading the export's files" : "reading its items back from Reddit") +
         ", so something in it keeps stopping the service. Choose the export again; if this happens again, "
         "request a new export from Reddit.";
}

}  // namespace

void Importer::run() {
  {
    std::lock_guard lock(mu_);
    last_slice_at_ = clock_.now();
  }
  for (;;) {
    {
      std::unique_lock lock(mu_);
      wake_.wait_for(lock, std::min<std::chrono::seconds>(kLookEvery, idle_), [this] { return stopping_ || work_; });
      if (stopping_) return;
      work_ = false;
    }
    std::optional<ImportRecord> record;
    try {
      auto latest = current_record();
      if (!latest.is_ok()) {
        if (latest.status().kind() == ErrorKind::kNotFound) remove_leftovers();
        continue;
      }
      record = *latest;
      remove_leftovers();
      if (record->phase == "receiving") {
        give_up_if_abandoned(*record);
      } else if (record->phase == "reading" || record->phase == "hydrating") {
        take_up(*record);
      }
    } catch (const std::exception& e) {
      if (record)
        fail(*record, std::string("Tidora stopped this import after an unexpected error: ") + e.what(), false);
    } catch (...) {
      if (record) fail(*record, "Tidora stopped this import after an unexpected error.", false);
    }
  }
}

void Importer::take_up(ImportRecord record) {
  // Counted once a start: taking the same import up again later in this start cuts nothing short.
  if (taken_up_id_ != record.id) {
    taken_up_id_ = record.id;
    json summary = stored_summary(record.summary_json);
    const std::int64_t taken = int_of(summary, "takenUp");
    if (taken >= 2) return fail(record, cut_short_reason(record.phase), record.phase == "reading");
    summary["takenUp"] = taken + 1;
    save(record, summary);
  }
  if (record.phase == "reading")
    read_files(record);
  else
    hydrate(record);
}

void Importer::fail(ImportRecord record, const std::string& message, bool drop_rows) noexcept {
  // The files go first: once the page reads "failed", nothing of the upload is left.
  remove_files(record.id);
  // Called from the worker's last line of defence too: nothing here may throw.
  try {
    auto s = store();
    if (s.is_ok()) {
      if (drop_rows) (void)(*s)->drop_import(record.account, record.id);
      json summary = stored_summary(record.summary_json);
      summary["error"] = message;
      summary.erase("takenUp");
      record.phase = "failed";
      save(record, summary);
    }
    std::lock_guard lock(mu_);
    live_ = json::object();
  } catch (...) {
    std::fprintf(stderr, "tidora-api: the import %lld could not be marked failed\n", static_cast<long long>(record.id));
  }
}

void Importer::read_files(ImportRecord record) {
  auto s = store();
  if (!s.is_ok()) return;
  std::vector<ChosenFile> chosen;
  std::vector<std::string> ignored;
  json files = stored_files(record.files_json);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = files[i].value("name", "");
    if (files[i].value("ignored", false))
      ignored.push_back(name + " is not part of Reddit's data export; it was left out.");
    else
      chosen.push_back({name, part_path(folder_, record.id, i)});
  }
  std::int64_t rows = 0;
  bool stopped = false;
  (*s)->begin_bulk();
  auto read = ExportReader::read(chosen, [&](const std::vector<ExportRow>& batch) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        stopped = true;
        return Status::error(ErrorKind::kConflict, "The service is stopping.");
      }
    }
    rows += static_cast<std::int64_t>(batch.size());
    {
      std::lock_guard lock(mu_);
      live_ = {{"importId", record.id}, {"rowsRead", rows}};
    }
    return (*s)->add_rows(record.account, record.id, batch);
  });
  (*s)->end_bulk();
  if (stopped) {
    // A stop is no fault of the export: the next start reads it again from the top.
    json summary = stored_summary(record.summary_json);
    summary["takenUp"] = 0;
    return save(record, summary);
  }
  if (!read.is_ok()) return fail(record, read.status().message(), true);
  ignored.insert(ignored.end(), read->ignored.begin(), read->ignored.end());
  json summary = {{"rows", read->rows},
                  {"skipped", read->skipped},
                  {"problems", read->problems},
                  {"problemCount", read->problem_count},
                  {"csvFiles", read->files},
                  {"ignored", ignored},
                  {"takenUp", 1}};
  record.phase = "hydrating";
  save(record, summary);
  (*s)->checkpoint();
  remove_files(record.id);
  hydrate(record);
}

void Importer::hydrate(ImportRecord record) {
  auto s = store();
  if (!s.is_ok()) return;
  json summary = stored_summary(record.summary_json);
  auto counts = (*s)->counts(record.account);
  std::int64_t left = 0;
  if (counts.is_ok()) left = (*counts)["pending"] + (*counts)["stale"];
  std::int64_t checked = 0, foreign = 0, batches = 0;
  double seconds = 0;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
    }
    auto reader = reddit_.reader(record.account);
    std::string waiting;
    const bool signed_out = !reader;
    if (signed_out) {
      waiting = "Sign in to Reddit as u/" + record.account + " so Tidora can read the imported items back.";
    } else {
      auto next = (*s)->to_read(record.account, kInfoBatch);
      if (!next.is_ok()) return fail(record, next.status().message(), false);
      if (next->empty()) break;
      const auto started = clock_.now();
      auto read = hydrate_batch(**s, reader->second, record.account, reader->first, *next, iso_utc(started), true);
      if (read.is_ok()) {
        seconds += std::chrono::duration<double>(clock_.now() - started).count();
        if (batches++ == 0 && int_of(summary, "takenUp") != 1) {
          // This start got further: a later cut counts from here.
          summary["takenUp"] = 1;
          save(record, summary);
        }
        for (const auto& r : *read) foreign += r.state == "foreign";
        checked += static_cast<std::int64_t>(read->size());
        if (checked >= kForeignCheckAfter && checked <= kForeignCheckAfter + kInfoBatch && foreign * 2 > checked) {
          return fail(
              record,
              "This export does not seem to be u/" + record.account + "'s: Reddit says " + std::to_string(foreign) +
                  " of the first " + std::to_string(checked) +
                  " items it lists are by other people. Nothing of it was kept; choose the export of the signed-in account.",
              true);
        }
      } else {
        waiting = "Reddit could not be read (" + read.status().message() + "); Tidora tries again shortly.";
      }
    }
    const std::int64_t remaining = std::max<std::int64_t>(0, left - checked);
    const double per_batch = batches > 0 ? seconds / static_cast<double>(batches) : 0.6;
    {
      std::unique_lock lock(mu_);
      live_ = {{"importId", record.id},
               {"total", left},
               {"checked", checked},
               {"etaSeconds",
                static_cast<std::int64_t>(per_batch * static_cast<double>((remaining + kInfoBatch - 1) / kInfoBatch))}};
      if (!waiting.empty()) {
        live_["waiting"] = waiting;
        wake_.wait_for(lock, signed_out ? kSignInWait : kRetryWait, [this] { return stopping_; });
      }
    }
  }
  {
    std::lock_guard lock(mu_);
    if (stopping_) {
      summary["takenUp"] = 0;
      save(record, summary);
      return;
    }
  }
  if (checked > 0 && checked < kForeignCheckAfter && foreign * 2 > checked) {
    return fail(record,
                "This export does not seem to be u/" + record.account + "'s: Reddit says " + std::to_string(foreign) +
                    " of its " + std::to_string(checked) +
                    " items are by other people. Nothing of it was kept; choose the export of the signed-in account.",
                true);
  }
  record.phase = "done";
  summary["finishedAt"] = iso_utc(clock_.now());
  summary.erase("takenUp");
  save(record, summary);
  (*s)->checkpoint();
  std::lock_guard lock(mu_);
  live_ = json::object();
}

}  // namespace tidora::service::inventory
