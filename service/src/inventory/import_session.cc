// The import session: the page announces the chosen files, sends them in slices (each written
// to the import's folder at the offset Tidora has, so a slice sent twice or after a restart is
// never kept twice) and says when every file is whole, which hands the import to the worker.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "inventory/base64.h"
#include "inventory/import_files.h"
#include "inventory/importer.h"

namespace tidora::service::inventory {
namespace {

using import_files::lower;
using import_files::parse_or;
using import_files::part_path;
using nlohmann::json;

// The length test comes first because the subtraction would wrap around for a name shorter than
// the ending.
bool chosen_kind_ok(const std::string& name) {
  const std::string n = lower(name);
  auto ends = [&n](const char* tail) {
    const std::string t = tail;
    return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
  };
  return ends(".zip") || ends(".csv");
}

// Refuses a number written with a fraction, even 12.0, because the JSON library keeps that as a
// floating-point value.
Result<std::int64_t> int_member(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer())
    return bad_input(std::string("`") + name + "` must be a whole number.");
  return it->get<std::int64_t>();
}

}  // namespace

// Checks the whole list before touching the store, then either resumes the newest import, refuses
// because one is being worked on, or creates a new record with its folder. An unfinished import of
// other files does not block a new one; receive() and finish() accept only the newest record's id,
// so the older one simply stops taking slices.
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
  // Lowered because the worker compares the record's account with the lowered name of whoever is
  // signed in.
  const std::string account = lower(*user);
  // The same files as an unfinished session: carry on where it stopped.
  if (auto latest = (*s)->latest_import(); latest.is_ok() && latest->has_value()) {
    const ImportRecord& r = **latest;
    json had = parse_or(r.files_json, json::array());
    bool same = r.phase == "receiving" && r.account == account && had.size() == list.size();
    // `same` already includes equal lengths, so had[i] is in range; the loop stops at the first
    // difference.
    for (std::size_t i = 0; same && i < list.size(); ++i) {
      same = had[i].value("name", "") == list[i]["name"] && had[i].value("size", -1) == list[i]["size"];
    }
    // Answers the stored list, not the new one, because its `received` counts tell the page where
    // to go on.
    if (same) return json{{"importId", r.id}, {"files", had}, {"resumed", true}};
    if (r.phase == "reading" || r.phase == "hydrating") {
      return Status::error(
          ErrorKind::kConflict,
          "An import is still running (Accounts shows its progress); start the next one when it has finished.");
    }
  }
  // The record comes first because its id names the folder.
  auto id = (*s)->create_import(account, iso_utc(clock_.now()), list.dump());
  if (!id.is_ok()) return id.status();
  std::error_code ec;
  std::filesystem::create_directories(folder_ + "/" + std::to_string(*id), ec);
  if (ec) return internal_error("Tidora could not make a folder for the import in " + folder_ + ": " + ec.message());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Creates each part empty, so a file of size 0, which needs no slice at all, still exists when
    // the worker opens it.
    if (FILE* f = std::fopen(part_path(folder_, *id, i).c_str(), "wb")) std::fclose(f);
  }
  return json{{"importId", *id}, {"files", list}, {"resumed", false}};
}

// Appends one slice to its part file and then counts it in the record. The stored `received` count
// is the authority on how much has arrived; the file's own length is not.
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

  // Held from reading the record to updating it, so two slices arriving together cannot both match
  // the same offset and be appended twice.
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
  // Slices must arrive in order without gaps. If 5000 bytes are counted, a slice repeated at
  // offset 0 is refused, and the message names 5000 as the place to go on from.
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
    // Reached only when bytes were already counted. At 0 a missing file does no harm, as the
    // append below creates it.
    return internal_error("Tidora could not write the import to " + path + ".");
  }
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return internal_error("Tidora could not write the import to " + path + ".");
  bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
  // fclose() writes out what is still buffered, so a full disk may show only here. It stands
  // before `&& ok` so that the file is closed even after a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return internal_error("Tidora could not write the import to " + path + " (is the disk full?).");
  // Counted only after the bytes are written. Stopping in between leaves extra bytes that the next
  // slice cuts off; the other order would count bytes the file does not hold.
  file["received"] = received + static_cast<std::int64_t>(bytes->size());
  record->files_json = files.dump();
  if (auto s = (*store())->update_import(*record); !s.is_ok()) return s;
  return json{{"importId", *id}, {"file", *index}, {"received", file["received"]}};
}

// Moves the import from receiving to reading and wakes the worker. A second call for the same
// import finds the phase changed and gets a conflict.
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
      // The differing defaults make an entry that lacks both numbers count as incomplete.
      if (f.value("received", std::int64_t{-1}) != f.value("size", std::int64_t{0})) {
        return Status::error(ErrorKind::kConflict, f.value("name", std::string()) + " has not been sent whole yet.");
      }
    }
    // Stored before the worker is woken, because run() picks its step from the stored phase, after
    // a restart too. If the update fails, the worker is left asleep.
    record->phase = "reading";
    if (auto s = (*store())->update_import(*record); !s.is_ok()) return s;
    work_ = true;
    live_ = json::object();
  }
  wake_.notify_all();
  // status() takes mu_ itself, so it is called only after the block above has released it.
  return status();
}

}  // namespace tidora::service::inventory
