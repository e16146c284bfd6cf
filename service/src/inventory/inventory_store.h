// InventoryStore: the imported inventory and the imports, in the history database (its own
// connection, opened once the history store has brought the schema up to date). A history file
// found damaged at start is refused for writing here as everywhere else. Thread-safe: one
// connection, every call under one lock, and a second one that folds the write-ahead log back
// without holding up the first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/status.h"
#include "inventory/export_rows.h"
#include "reddit/history_load.h"
#include "store/database.h"

namespace tidora::service::inventory {

struct ImportRecord {
  std::int64_t id = 0;
  std::string account;
  std::string started_at;
  std::string phase;         // receiving, reading, hydrating, done, failed
  std::string files_json;    // [{"name", "size", "received"}]
  std::string summary_json;  // what the import found so far
};

// What Reddit answered for one item: its state and, when live, the item as the page shows it.
struct ReadBack {
  std::string fullname;
  std::string state;  // live, deleted, foreign, missing
  std::string item_json;
  std::int64_t created_utc = 0;  // as Reddit says; 0 keeps the export's date
};

// A live inventory item: its sort key and the item's JSON text.
struct InventoryItem {
  std::string fullname;
  bool is_post = false;
  std::int64_t created_utc = 0;
  std::string item_json;
};

class InventoryStore {
 public:
  // `refusal`: why the history may not be written (ok when it may), as the history store found it.
  static Result<std::unique_ptr<InventoryStore>> open(const std::string& path, const Status& refusal = Status::ok());

  Result<std::int64_t> create_import(const std::string& account, const std::string& started_at,
                                     const std::string& files_json);
  Status update_import(const ImportRecord& record);
  // The newest import, if any.
  Result<std::optional<ImportRecord>> latest_import();

  // While an import's rows are stored, the connection keeps more of the file in memory, so the
  // indexes are not read back from disk for every few rows.
  void begin_bulk();
  void end_bulk();
  // Adds rows of `import_id`. An item already in the inventory keeps what it has, but one last
  // read back live is read back again (a newer export lists it, and it may be gone since).
  Status add_rows(const std::string& account, std::int64_t import_id, const std::vector<ExportRow>& rows);
  // Removes the items that `import_id` added (and nothing an earlier import added).
  Status drop_import(const std::string& account, std::int64_t import_id);
  // Up to `limit` items still to read back from Reddit (pending or stale).
  Result<std::vector<std::string>> to_read(const std::string& account, int limit, bool stale_only = false);
  Status record_reads(const std::string& account, const std::vector<ReadBack>& reads, const std::string& checked_at);
  // Marks an item Tidora has just changed, so the next load reads it back.
  Status mark_stale(const std::string& account, const std::string& fullname);
  // Items per state.
  Result<std::map<std::string, std::int64_t>> counts(const std::string& account);
  // The live items, newest first (ties: the greater fullname first); `type` all, post or comment.
  // `each` gets one at a time, so no list of them is held; returning false stops.
  Status each_live(const std::string& account, const std::string& type,
                   const std::function<bool(const InventoryItem&)>& each);
  // Up to `most` live items of `type` after `cursor` ("" for the first), newest first, each with
  // the cursor after it: a history load read in parts reads the inventory this way.
  Result<reddit::TailRows> live_after(const std::string& account, const std::string& type, const std::string& cursor,
                                      size_t most);
  // Which of `ids` are live items of the inventory, and how many live items of `type` it has in all:
  // a few thousand listed items are looked up one by one rather than every live item read.
  Result<std::unordered_set<std::string>> live_among(const std::string& account, const std::string& type,
                                                     const std::vector<std::string>& ids, std::int64_t* live_total);
  // Folds the write-ahead log into the database file after a large import.
  void checkpoint();

 private:
  InventoryStore(std::unique_ptr<store::Database> db, std::unique_ptr<store::Database> checkpoints)
      : db_(std::move(db)), checkpoints_(std::move(checkpoints)) {}
  // Runs one write in a transaction, so a refused file is never written.
  template <typename Work>
  Status write(Work&& work);
  std::mutex mu_;
  std::unique_ptr<store::Database> db_;
  std::mutex checkpoint_mu_;
  std::unique_ptr<store::Database> checkpoints_;
};

}  // namespace tidora::service::inventory
