// The import session: the page announces the chosen files, sends them in slices (each written
// to the import's folder at the offset Tidora has, so a slice sent twice or after a restart is
// never kept twice) and says when every file is whole, which hands the import to the worker.
// Chosen files that are no part of an export (a folder's .DS_Store) are listed as left out and
// never sent. A new choice replaces an unfinished one, whose files go; an upload the disk has no
// room for is refused before a byte is written, and one the disk fills is removed at once.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/ascii_case.h"
#include "inventory/base64.h"
#include "inventory/import_files.h"
#include "inventory/importer.h"

namespace tidora::service::inventory {
namespace {

using import_files::part_path;
using import_files::stored_files;
using import_files::stored_summary;
using nlohmann::json;

bool chosen_kind_ok(const std::string& name) {
  const std::string n = lower_ascii(name);
  auto ends = [&n](const char* tail) {
    const std::string t = tail;
    return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
  };
  return ends(".zip") || ends(".csv");
}

// The disk keeps this much free besides an import, so Tidora never fills it.
constexpr std::int64_t kKeepFree = 64LL * 1024 * 1024;

std::optional<std::int64_t> free_bytes(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

std::string megabytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// Refuses a number written with a fraction, even 12.0, because the JSON library keeps that as a
// floating-point value.
Result<std::int64_t> int_member(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer())
    return bad_input(std::string("`") + name + "` must be a whole number.");
  return it->get<std::int64_t>();
}

}  // namespace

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
  std::int64_t total = 0;
  for (const auto& f : *files) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
        !f["size"].is_number_integer()) {
      return bad_input("Each of `files` must be {\"name\": text, \"size\": whole number}.");
    }
    const std::string name = f["name"].get<std::string>();
    const std::int64_t size = f["size"].get<std::int64_t>();
    if (size < 0) return bad_input("The size of " + name + " must not be negative.");
    if (!chosen_kind_ok(name)) {
      // Not sent: counted as received whole, and left out with a line when the files are read.
      list.push_back({{"name", name}, {"size", size}, {"received", size}, {"ignored", true}});
      continue;
    }
    if (size > kMaxFileBytes) return bad_input(name + " is larger than the 8 GB Tidora imports.");
    list.push_back({{"name", name}, {"size", size}, {"received", 0}});
    total += size;
  }
  if (std::none_of(list.begin(), list.end(), [](const json& f) { return !f.value("ignored", false); })) {
    return bad_input(
        list[0]["name"].get<std::string>() +
        " is neither a ZIP archive nor a CSV file. Choose the ZIP of Reddit's data export, or its comments.csv and posts.csv.");
  }
  auto s = store();
  if (!s.is_ok()) return s.status();
  const std::string account = account_key(*user);
  std::lock_guard lock(mu_);
  // The same files as an unfinished session: carry on where it stopped.
  if (auto latest = (*s)->latest_import(); latest.is_ok() && latest->has_value()) {
    ImportRecord r = **latest;
    json had = stored_files(r.files_json);
    bool same = r.phase == "receiving" && r.account == account && had.size() == list.size();
    for (std::size_t i = 0; same && i < list.size(); ++i) {
      same = had[i].value("name", "") == list[i]["name"] && had[i].value("size", -1) == list[i]["size"];
    }
    if (same) {
      last_slice_at_ = clock_.now();
      return json{{"importId", r.id}, {"files", had}, {"resumed", true}};
    }
    if (r.phase == "reading" || r.phase == "hydrating") {
      return Status::error(
          ErrorKind::kConflict,
          "An import is still running (Accounts shows its progress); start the next one when it has finished.");
    }
    if (r.phase == "receiving") {
      // Replaced by this choice: its files go now rather than wait for its time-out.
      r.phase = "failed";
      json summary = stored_summary(r.summary_json);
      summary["error"] = "Other files were chosen before these had arrived whole; Tidora removed what it had received.";
      r.summary_json = summary.dump();
      (void)(*s)->update_import(r);
      remove_files(r.id);
    }
  }
  std::error_code made;
  std::filesystem::create_directories(folder_, made);
  if (auto room = free_bytes(folder_); room && total + kKeepFree > *room) {
    return Status::error(ErrorKind::kConflict, "The disk has " + megabytes(std::max<std::int64_t>(0, *room)) +
                                                   " free, too little for " + megabytes(total) +
                                                   " of export and the room Tidora keeps free. Free some space and " +
                                                   "choose the files again.");
  }
  auto id = (*s)->create_import(account, iso_utc(clock_.now()), list.dump());
  if (!id.is_ok()) return id.status();
  last_slice_at_ = clock_.now();
  std::error_code ec;
  std::filesystem::create_directories(folder_ + "/" + std::to_string(*id), ec);
  if (ec) return internal_error("Tidora could not make a folder for the import in " + folder_ + ": " + ec.message());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].value("ignored", false)) continue;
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
  return receive(*id, *index, *offset, *bytes);
}

Result<json> Importer::receive(std::int64_t import_id, std::int64_t file_index, std::int64_t offset,
                               std::string_view slice) {
  if (slice.size() > kMaxSliceBytes) return bad_input("A slice may hold offset most 4 MB.");

  std::lock_guard lock(mu_);
  auto record = current_record();
  if (!record.is_ok()) return record.status();
  if (record->id != import_id || record->phase != "receiving") {
    return Status::error(ErrorKind::kConflict, "This import is no longer receiving files; start the import again.");
  }
  json files = stored_files(record->files_json);
  if (file_index < 0 || file_index >= static_cast<std::int64_t>(files.size()))
    return bad_input("`file` names no file of this import.");
  json& file = files[static_cast<std::size_t>(file_index)];
  const std::int64_t received = file.value("received", std::int64_t{0});
  const std::int64_t size = file.value("size", std::int64_t{0});
  if (offset != received) {
    return Status::error(ErrorKind::kConflict, "Tidora has " + std::to_string(received) + " bytes of " +
                                                   file.value("name", std::string()) + ", not " +
                                                   std::to_string(offset) + ".");
  }
  if (received + static_cast<std::int64_t>(slice.size()) > size) {
    return bad_input(file.value("name", std::string()) + " is longer than the size given for it.");
  }
  const std::string path = part_path(folder_, import_id, static_cast<std::size_t>(file_index));
  // Cut off anything written past the last slice that was counted (a crash between the two).
  if (::truncate(path.c_str(), received) != 0 && received > 0) {
    return internal_error("Tidora could not write the import to " + path + ".");
  }
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return internal_error("Tidora could not write the import to " + path + ".");
  bool ok = std::fwrite(slice.data(), 1, slice.size(), f) == slice.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // The disk is full (or failing): nothing of this upload may keep what room is left.
    const std::string message = "The disk is full: Tidora could not keep " + file.value("name", std::string()) +
                                " and removed the part it had received. Free some space and choose the files again.";
    record->phase = "failed";
    json summary = stored_summary(record->summary_json);
    summary["error"] = message;
    record->summary_json = summary.dump();
    remove_files(record->id);
    (void)(*store())->update_import(*record);
    return Status::error(ErrorKind::kConflict, message);
  }
  last_slice_at_ = clock_.now();
  file["received"] = received + static_cast<std::int64_t>(slice.size());
  record->files_json = files.dump();
  if (auto s = (*store())->update_import(*record); !s.is_ok()) return s;
  return json{{"importId", import_id}, {"file", file_index}, {"received", file["received"]}};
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
    for (const auto& f : stored_files(record->files_json)) {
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

}  // namespace tidora::service::inventory
