// The import's worker: reads the received files into the inventory, then reads every item back
// from Reddit (100 a request), refusing an export that is mostly other people's, and reports its
// progress and the time left. After a restart it carries on with the phase the record names.
#include <filesystem>

#include "inventory/export_reader.h"
#include "inventory/import_files.h"
#include "inventory/importer.h"

namespace tidora::service::inventory {
namespace {

using import_files::lower;
using import_files::parse_or;
using import_files::part_path;
using nlohmann::json;

// The share of foreign items, among the first ones read back, that marks another account's export.
constexpr int kForeignCheckAfter = 300;
// Used both when the wrong account, or none, is signed in and when a request to Reddit fails.
constexpr auto kRetryWait = std::chrono::seconds(30);

}  // namespace

// start() sets work_ before the thread runs, so the first pass looks at the stored record at once
// and picks up an interrupted import. Records in other phases are left alone.
void Importer::run() {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || work_; });
      if (stopping_) return;
      // Cleared before the record is read, so a finish() that comes during the work sets it again
      // and causes another round.
      work_ = false;
    }
    auto record = current_record();
    if (!record.is_ok()) continue;
    if (record->phase == "reading")
      read_files(*record);
    else if (record->phase == "hydrating")
      hydrate(*record);
  }
}

// Adds the message to the stored summary, marks the import failed and removes its files.
// `drop_rows` is true where the import itself is rejected, and false when the store fails during
// the read-back, which keeps the rows.
void Importer::fail(ImportRecord record, const std::string& message, bool drop_rows) {
  auto s = store();
  if (!s.is_ok()) return;
  if (drop_rows) (void)(*s)->drop_import(record.account, record.id);
  json summary = parse_or(record.summary_json, json::object());
  summary["error"] = message;
  record.phase = "failed";
  save(record, summary);
  std::error_code ec;
  std::filesystem::remove_all(folder_ + "/" + std::to_string(record.id), ec);
}

// Reads all parts in one go and continues straight into hydrate(), so a single wake covers both
// phases.
void Importer::read_files(ImportRecord record) {
  auto s = store();
  if (!s.is_ok()) return;
  std::vector<ChosenFile> chosen;
  json files = parse_or(record.files_json, json::array());
  for (std::size_t i = 0; i < files.size(); ++i)
    chosen.push_back({files[i].value("name", ""), part_path(folder_, record.id, i)});
  std::int64_t rows = 0;
  (*s)->begin_bulk();
  auto read = ExportReader::read(chosen, [&](const std::vector<ExportRow>& batch) {
    rows += static_cast<std::int64_t>(batch.size());
    {
      std::lock_guard lock(mu_);
      live_ = {{"importId", record.id}, {"rowsRead", rows}};
    }
    return (*s)->add_rows(record.account, record.id, batch);
  });
  (*s)->end_bulk();
  // Checked after bulk mode has ended, so that it ends on failure too. Batches added before the
  // failure are dropped with the import.
  if (!read.is_ok()) return fail(record, read.status().message(), true);
  json summary = {{"rows", read->rows},
                  {"skipped", read->skipped},
                  {"problems", read->problems},
                  {"problemCount", read->problem_count},
                  {"csvFiles", read->files}};
  record.phase = "hydrating";
  save(record, summary);
  (*s)->checkpoint();
  std::error_code ec;
  // Removed only after the hydrating phase is saved: until then a restart would begin the reading
  // again and need these files.
  std::filesystem::remove_all(folder_ + "/" + std::to_string(record.id), ec);
  hydrate(record);
}

// Asks the store for the next batch on each round and keeps no position of its own, so it can
// begin anywhere. Lost sign-ins and failed requests make it wait and try again; a store error in
// fetching the next batch fails the import.
void Importer::hydrate(ImportRecord record) {
  auto s = store();
  if (!s.is_ok()) return;
  json summary = parse_or(record.summary_json, json::object());
  auto counts = (*s)->counts(record.account);
  std::int64_t left = 0;
  if (counts.is_ok()) left = (*counts)["pending"] + (*counts)["stale"];
  std::int64_t checked = 0, foreign = 0, batches = 0;
  double seconds = 0;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      // The stored phase is still hydrating here, so the next start carries on.
      if (stopping_) return;
    }
    auto user = reddit_.username();
    std::string waiting;
    if (!user || lower(*user) != record.account) {
      waiting = "Sign in to Reddit as u/" + record.account + " so Tidora can read the imported items back.";
    } else {
      auto next = (*s)->to_read(record.account, kInfoBatch);
      if (!next.is_ok()) return fail(record, next.status().message(), false);
      if (next->empty()) break;
      const auto started = clock_.now();
      auto read = hydrate_batch(**s, reddit_.read_info, record.account, *user, *next, iso_utc(started), true);
      if (read.is_ok()) {
        seconds += std::chrono::duration<double>(clock_.now() - started).count();
        ++batches;
        for (const auto& r : *read) foreign += r.state == "foreign";
        checked += static_cast<std::int64_t>(read->size());
        // A batch adds at most 100, so the total cannot jump over the range 300 to 400 and at
        // least one check happens in it. More than half must be foreign: 151 of 300 fails, 150
        // does not.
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
    // `left` was counted once before the loop, and items can be marked stale meanwhile, so
    // `checked` may pass it.
    const std::int64_t remaining = std::max<std::int64_t>(0, left - checked);
    // Until a batch has been timed, 0.6 seconds is assumed. The batches left are rounded up: 250
    // items make 3, so at 2 seconds each the estimate is 6.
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
        // Releases mu_ while waiting, so status() can still read the progress. Only stopping_ ends
        // the wait early; signing in is noticed at the next round.
        wake_.wait_for(lock, kRetryWait, [this] { return stopping_; });
      }
    }
  }
  // Covers exports too small to reach the check inside the loop: 3 foreign items of 5 fail, 2 of 4
  // pass.
  if (checked > 0 && checked < kForeignCheckAfter && foreign * 2 > checked) {
    return fail(record,
                "This export does not seem to be u/" + record.account + "'s: Reddit says " + std::to_string(foreign) +
                    " of its " + std::to_string(checked) +
                    " items are by other people. Nothing of it was kept; choose the export of the signed-in account.",
                true);
  }
  record.phase = "done";
  summary["finishedAt"] = iso_utc(clock_.now());
  save(record, summary);
  (*s)->checkpoint();
  std::lock_guard lock(mu_);
  // Leaves status() with the stored summary alone, without the last progress figures.
  live_ = json::object();
}

}  // namespace tidora::service::inventory
