// The import's files on disk: removed as soon as nothing can go on with them, so an upload that
// was refused, replaced, left by the page or cut short by a restart never keeps the disk's room.
#include <filesystem>

#include "inventory/import_files.h"
#include "inventory/importer.h"

namespace tidora::service::inventory {

void Importer::remove_files(std::int64_t id) {
  std::error_code ec;
  std::filesystem::remove_all(folder_ + "/" + std::to_string(id), ec);
}

void Importer::remove_leftovers() {
  // Once a start: every folder but the newest import's while it can still go on. The newest is
  // read under the lock that starting an import holds, so an import started a moment ago (its
  // record and folder made together) is never taken for a leftover.
  std::lock_guard lock(mu_);
  if (leftovers_checked_) return;
  leftovers_checked_ = true;
  std::optional<ImportRecord> latest;
  if (auto record = current_record(); record.is_ok())
    latest = *record;
  else if (record.status().kind() != ErrorKind::kNotFound) {
    leftovers_checked_ = false;  // the history cannot be read now: look again at the next wake
    return;
  }
  const bool can_go_on = latest && (latest->phase == "receiving" || latest->phase == "reading");
  const std::string keep = can_go_on ? std::to_string(latest->id) : std::string();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder_, ec);
  if (ec) return;
  for (const auto& entry : it) {
    if (entry.path().filename().string() == keep) continue;
    std::error_code gone;
    std::filesystem::remove_all(entry.path(), gone);
    if (gone)
      std::fprintf(stderr, "tidora-api: could not remove %s: %s\n", entry.path().c_str(), gone.message().c_str());
  }
}

void Importer::give_up_if_abandoned(const ImportRecord& record) {
  {
    std::lock_guard lock(mu_);
    if (clock_.now() - last_slice_at_ < idle_) return;
  }
  fail(record,
       "The files of this import stopped arriving, so Tidora removed the part it had received. Choose the files again "
       "to import them.",
       false);
}

}  // namespace tidora::service::inventory
