// HistoryLoad: the items a history load has found so far, read in parts while the load runs, so
// the page shows the first items at once and the rest as they arrive instead of one answer after
// the whole sweep. Each item is kept once, in the order found (the first copy wins, as in the whole
// answer). HistoryLoads: the loads of the last few minutes by the id the page gave them.
// Thread-safe: the load adds from its request's thread while readers wait on theirs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidora::service::reddit {

// Items a load adds after its pages without holding them (the imported inventory, read from the
// database): up to `most` rows after the opaque `cursor` ("" for the first), in a stable order.
struct TailRow {
  std::string id, text;  // the item's id and JSON text
  std::string after;     // the cursor just after this row
};
struct TailRows {
  std::vector<TailRow> rows;
  bool end = false;  // nothing after these
};
using TailReader = std::function<TailRows(const std::string& cursor, size_t most)>;

class HistoryLoad {
 public:
  // Keeps the items whose ids were not seen yet, and counts one page read.
  void add_page(std::vector<nlohmann::json> items);
  // After the pages, about `count` more items are read from `read` as readers reach them; those
  // whose ids the pages had are passed over.
  void set_tail(size_t count, TailReader read);
  // The load ended; `error` is the message a failed load answered with.
  void finish(std::optional<std::string> error = std::nullopt);
  // Up to `most` items from position `from` on, waiting up to `wait` while there is nothing new
  // and the load still runs: {"items", "next", "loaded", "pages", "done"} and "error" for a failed
  // load.
  nlohmann::json part(size_t from, size_t most, std::chrono::milliseconds wait);

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  // Reads the tail's items from tail position `at` on; answers them (at most `most`).
  std::vector<nlohmann::json> read_tail(size_t at, size_t most);

  std::vector<nlohmann::json> items_;
  std::set<std::string> seen_;
  TailReader tail_;
  size_t tail_count_ = 0;
  std::map<size_t, std::string> tail_cursors_;  // tail position -> cursor (0 -> "")
  std::optional<size_t> tail_end_;              // the tail's length once its end was read
  int pages_ = 0;
  bool done_ = false;
  std::optional<std::string> error_;
};

class HistoryLoads {
 public:
  // How many loads are remembered; older finished ones are forgotten first.
  static constexpr size_t kKept = 4;
  // True for an id the page may give a load: 8 to 64 letters, digits and dashes.
  static bool valid_id(const std::string& id);
  // A new load under `id` (a running load under the same id is replaced).
  std::shared_ptr<HistoryLoad> open(const std::string& id);
  // The load under `id`, waiting up to `wait` for it to be opened; nothing when it never is.
  std::shared_ptr<HistoryLoad> find(const std::string& id, std::chrono::milliseconds wait);

 private:
  std::mutex mu_;
  std::condition_variable opened_;
  std::vector<std::pair<std::string, std::shared_ptr<HistoryLoad>>> loads_;  // oldest first
};

}  // namespace tidora::service::reddit
