// The import session (receiving slices), the worker (reading, then hydrating) and the progress.
// Above 300 lines: the three share one record and one lock, and read best side by side.
#include "inventory/importer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "inventory/base64.h"
#include "inventory/export_reader.h"

namespace tidora::service::inventory {
namespace {

using nlohmann::json;

// The share of foreign items, among the first ones read back, that marks another account's export.
constexpr int kForeignCheckAfter = 300;
constexpr auto kRetryWait = std::chrono::seconds(30);

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool chosen_kind_ok(const std::string& name) {
  const std::string n = lower(name);
  auto ends = [&n](const char* tail) {
    const std::string t = tail;
    return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
  };
  return ends(".zip") || ends(".csv");
}

json parse_or(const std::string& text, json fallback) {
  auto j = json::parse(text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

std::string part_path(const std::string& folder, std::int64_t id, std::size_t index) {
  return folder + "/" + std::to_string(id) + "/" + std::to_string(index) + ".part";
}

Result<std::int64_t> int_member(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer())
    return bad_input(std::string("`") + name + "` must be a whole number.");
  return it->get<std::int64_t>();
}

}  // namespace

Importer::Importer(std::string folder, std::string database, store::HistoryHandle& history, Clock& clock, Reddit reddit)
    : folder_(std::move(folder)),
      database_(std::move(database)),
      history_(history),
      clock_(clock),
      reddit_(std::move(reddit)) {}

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
  record.summary_json = summary.dump();
  if (auto s = store(); s.is_ok()) (void)(*s)->update_import(record);
}

Result<json> Importer::begin(const json& body) {
  auto user = reddit_.username();
  if (!user)
    return Status::error(ErrorKind::kUnauthorized,
                         "Sign in to Reddit before importing its data export, so Tidora knows whose items it lists.");
  auto files = body.find("files");
  if (files == body.end() || !files->is_array() || files->empty() || files->size() > 100) {
    return bad_input("`files` must list the chosen files: [{\"name\", \"size\"}], at most 100.");
  }
  json list = json::array();
  for (const auto& f : *files) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
        !f["size"].is_number_integer()) {
      return bad_input("Each of `files` must be {\"name\": text, \"size\": whole number}.");
    }
    const std::string name = f["name"].get<std::string>();
    const std::int64_t size = f["size"].get<std::int64_t>();
    if (!chosen_kind_ok(name)) {
      return bad_input(
          name +
          " is neither a ZIP archive nor a CSV file. Choose the ZIP of Reddit's data export, or its comments.csv and posts.csv.");
    }
    if (size < 0 || size > kMaxFileBytes) return bad_input(name + " is larger than the 8 GB Tidora imports.");
    list.push_back({{"name", name}, {"size", size}, {"received", 0}});
  }
  auto s = store();
  if (!s.is_ok()) return s.status();
  const std::string account = lower(*user);
  // The same files as an unfinished session: carry on where it stopped.
  if (auto latest = (*s)->latest_import(); latest.is_ok() && latest->has_value()) {
    const ImportRecord& r = **latest;
    json had = parse_or(r.files_json, json::array());
    bool same = r.phase == "receiving" && r.account == account && had.size() == list.size();
    for (std::size_t i = 0; same && i < list.size(); ++i) {
      same = had[i].value("name", "") == list[i]["name"] && had[i].value("size", -1) == list[i]["size"];
    }
    if (same) return json{{"importId", r.id}, {"files", had}, {"resumed", true}};
    if (r.phase == "reading" || r.phase == "hydrating") {
      return Status::error(
          ErrorKind::kConflict,
          "An import is still running (Accounts shows its progress); start the next one when it has finished.");
    }
  }
  auto id = (*s)->create_import(account, iso_utc(clock_.now()), list.dump());
  if (!id.is_ok()) return id.status();
  std::error_code ec;
  std::filesystem::create_directories(folder_ + "/" + std::to_string(*id), ec);
  if (ec) return internal_error("Tidora could not make a folder for the import in " + folder_ + ": " + ec.message());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (FILE* f = std::fopen(part_path(folder_, *id, i).c_str(), "wb")) std::fclose(f);
  }
  return json{{"importId", *id}, {"files", list}, {"resumed", false}};
}

Result<json> Importer::receive(const json& body) {
  auto id = int_member(body, "importId");
  if (!id.is_ok()) return id.status();
  auto index = int_member(body, "file");
  if (!index.is_ok()) return index.status();
  auto offset = int_member(body, "offset");
  if (!offset.is_ok()) return offset.status();
  auto data = body.find("data");
  if (data == body.end() || !data->is_string()) return bad_input("`data` must be the slice's bytes in base64.");
  auto bytes = base64_decode(data->get_ref<const std::string&>());
  if (!bytes) return bad_input("`data` is not valid base64.");
  if (bytes->size() > kMaxSliceBytes) return bad_input("A slice may hold at most 8 MB.");

  std::lock_guard lock(mu_);
  auto record = current_record();
  if (!record.is_ok()) return record.status();
  if (record->id != *id || record->phase != "receiving") {
    return Status::error(ErrorKind::kConflict, "This import is no longer receiving files; start the import again.");
  }
  json files = parse_or(record->files_json, json::array());
  if (*index < 0 || *index >= static_cast<std::int64_t>(files.size()))
    return bad_input("`file` names no file of this import.");
  json& file = files[static_cast<std::size_t>(*index)];
  const std::int64_t received = file.value("received", std::int64_t{0});
  const std::int64_t size = file.value("size", std::int64_t{0});
  if (*offset != received) {
    return Status::error(ErrorKind::kConflict, "Tidora has " + std::to_string(received) + " bytes of " +
                                                   file.value("name", std::string()) + ", not " +
                                                   std::to_string(*offset) + ".");
  }
  if (received + static_cast<std::int64_t>(bytes->size()) > size) {
    return bad_input(file.value("name", std::string()) + " is longer than the size given for it.");
  }
  const std::string path = part_path(folder_, *id, static_cast<std::size_t>(*index));
  // Cut off anything written past the last slice that was counted (a crash between the two).
  if (::truncate(path.c_str(), received) != 0 && received > 0) {
    return internal_error("Tidora could not write the import to " + path + ".");
  }
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return internal_error("Tidora could not write the import to " + path + ".");
  bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return internal_error("Tidora could not write the import to " + path + " (is the disk full?).");
  file["received"] = received + static_cast<std::int64_t>(bytes->size());
  record->files_json = files.dump();
  if (auto s = (*store())->update_import(*record); !s.is_ok()) return s;
  return json{{"importId", *id}, {"file", *index}, {"received", file["received"]}};
}

Result<json> Importer::finish(const json& body) {
  auto id = int_member(body, "importId");
  if (!id.is_ok()) return id.status();
  {
    std::lock_guard lock(mu_);
    auto record = current_record();
    if (!record.is_ok()) return record.status();
    if (record->id != *id || record->phase != "receiving") {
      return Status::error(ErrorKind::kConflict, "This import is no longer receiving files; start the import again.");
    }
    for (const auto& f : parse_or(record->files_json, json::array())) {
      if (f.value("received", std::int64_t{-1}) != f.value("size", std::int64_t{0})) {
        return Status::error(ErrorKind::kConflict, f.value("name", std::string()) + " has not been sent whole yet.");
      }
    }
    record->phase = "reading";
    if (auto s = (*store())->update_import(*record); !s.is_ok()) return s;
    work_ = true;
    live_ = json::object();
  }
  wake_.notify_all();
  return status();
}

Result<json> Importer::status() {
  auto record = current_record();
  if (!record.is_ok()) {
    if (record.status().kind() == ErrorKind::kNotFound) return json{{"phase", "none"}};
    return record.status();
  }
  json out = parse_or(record->summary_json, json::object());
  {
    std::lock_guard lock(mu_);
    if (live_.value("importId", std::int64_t{-1}) == record->id) out.update(live_);
  }
  json files = json::array();
  for (const auto& f : parse_or(record->files_json, json::array())) {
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
  const std::string account = lower(username);
  for (int round = 0; round < 50; ++round) {
    auto stale = (*s)->to_read(account, kInfoBatch, true);
    if (!stale.is_ok()) return stale.status();
    if (stale->empty()) break;
    auto read = hydrate_batch(**s, reddit_.read_info, account, username, *stale, iso_utc(clock_.now()), false);
    if (!read.is_ok()) return read.status();
  }
  return Status::ok();
}

Result<std::map<std::string, std::int64_t>> Importer::counts(const std::string& username) {
  auto s = store();
  if (!s.is_ok()) return s.status();
  return (*s)->counts(lower(username));
}

void Importer::item_changed(const std::string& username, const std::string& fullname) {
  if (auto s = store(); s.is_ok()) (void)(*s)->mark_stale(lower(username), fullname);
}

void Importer::run() {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || work_; });
      if (stopping_) return;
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
  std::filesystem::remove_all(folder_ + "/" + std::to_string(record.id), ec);
  hydrate(record);
}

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
        wake_.wait_for(lock, kRetryWait, [this] { return stopping_; });
      }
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
  save(record, summary);
  (*s)->checkpoint();
  std::lock_guard lock(mu_);
  live_ = json::object();
}

}  // namespace tidora::service::inventory
