// Importer: takes Reddit's data export into the inventory and keeps it current. The page sends
// the chosen files in slices to an import session, which writes them to a temporary folder (so
// neither the page nor the service holds an export whole); then one background worker reads the
// rows into the inventory and reads every item back from Reddit (Hydrator), reporting progress
// and the time left. An import interrupted by a restart carries on from where it stopped: rows
// already stored stay, and hydration goes on with the items not read yet (but one cut short twice
// in a row is ended as failed). An import's files are removed once it is read, refused, replaced
// by another choice or left by the page, and leftovers at start. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/status.h"
#include "inventory/hydrator.h"
#include "inventory/inventory_store.h"
#include "store/history_handle.h"

namespace tidora::service::inventory {

class Importer {
 public:
  // Largest file accepted, and the largest slice of one request
  static constexpr std::int64_t kMaxFileBytes = 8LL * 1024 * 1024 * 1024;
  // (a slice passes through a few buffers of its size, so this bounds the upload's memory too).
  static constexpr std::size_t kMaxSliceBytes = 4u * 1024u * 1024u;

  using Reddit = AccountReads;

  // `folder` holds the sessions' files; `database` is the history database's path; a session
  // that receives nothing for `idle` is given up and its files removed.
  Importer(std::string folder, std::string database, store::HistoryHandle& history, Clock& clock, Reddit reddit,
           std::chrono::seconds idle = std::chrono::minutes(10));
  ~Importer();

  // Starts the worker, which first carries on with an import a restart interrupted.
  void start();

  // POST /api/reddit/import/start {files: [{name, size}]}: a new session, or the unfinished one
  // for the same files, with what it has received so far.
  Result<nlohmann::json> begin(const nlohmann::json& body);
  // POST /api/reddit/import/slice: the bytes `slice` of the import's file `file_index`, starting at
  // `offset` (the page sends them as the body, with importId, file and offset in the query).
  Result<nlohmann::json> receive(std::int64_t import_id, std::int64_t file_index, std::int64_t offset,
                                 std::string_view slice);
  // The same in the earlier JSON form, {importId, file, offset, data (base64)}, which other
  // callers still send.
  Result<nlohmann::json> receive(const nlohmann::json& body);
  // POST /api/reddit/import/finish {importId}: every file received; reading starts.
  Result<nlohmann::json> finish(const nlohmann::json& body);
  // GET /api/reddit/import/status.
  Result<nlohmann::json> status();

  // Reads back the items of `username` that Tidora changed since they were last read, so the
  // history load shows them as they are now.
  Status read_back_changed(const std::string& username);
  // The inventory (opened once the history database is ready).
  Result<InventoryStore*> inventory() { return store(); }
  // Counts per state for `username`.
  Result<std::map<std::string, std::int64_t>> counts(const std::string& username);
  // Tidora has just edited or deleted `fullname`.
  void item_changed(const std::string& username, const std::string& fullname);

 private:
  Result<InventoryStore*> store();
  Result<ImportRecord> current_record();
  void run();
  void take_up(ImportRecord record);
  void read_files(ImportRecord record);
  void hydrate(ImportRecord record);
  void fail(ImportRecord record, const std::string& message, bool drop_rows) noexcept;
  void save(ImportRecord& record, const nlohmann::json& summary);
  // Files: an import's folder; every folder but the newest session's while it can go on; a
  // session the page has left.
  void remove_files(std::int64_t id);
  void remove_leftovers();
  void give_up_if_abandoned(const ImportRecord& record);

  const std::string folder_, database_;
  store::HistoryHandle& history_;
  Clock& clock_;
  Reddit reddit_;
  const std::chrono::seconds idle_;
  std::mutex open_mu_;
  std::unique_ptr<InventoryStore> store_;
  Status open_failure_;
  bool opened_ = false;

  std::mutex mu_;  // guards what follows
  std::condition_variable wake_;
  bool stopping_ = false;
  bool work_ = false;
  nlohmann::json live_ = nlohmann::json::object();  // the running import's progress
  Clock::TimePoint last_slice_at_{};                // the receiving session's last sign of life
  bool leftovers_checked_ = false;
  std::int64_t taken_up_id_ = -1;  // the import this start has counted as taken up (worker only)

  std::mutex counts_mu_;  // the inventory's counts as status last answered them
  nlohmann::json counts_;
  Clock::TimePoint counted_at_{};
  std::thread worker_;
};

}  // namespace tidora::service::inventory
