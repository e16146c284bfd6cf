// HistoryLoad: the items a history load has found so far, read in parts while the load runs, so
// the page shows the first items at once and the rest as they arrive instead of one answer after
// the whole sweep. Each item is kept once, in the order found (the first copy wins, as in the whole
// answer). HistoryLoads: the loads of the last few minutes by the id the page gave them.
// Thread-safe: the load adds from its request's thread while readers wait on theirs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidora::service::reddit {

class HistoryLoad {
 public:
  // Keeps the items whose ids were not seen yet, and counts one page read.
  void add_page(std::vector<nlohmann::json> items);
  // The load ended; `error` is the message a failed load answered with.
  void finish(std::optional<std::string> error = std::nullopt);
  // Up to `most` items from position `from` on, waiting up to `wait` while there is nothing new
  // and the load still runs: {"items", "next", "loaded", "pages", "done"} and "error" for a failed
  // load.
  nlohmann::json part(size_t from, size_t most, std::chrono::milliseconds wait);

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> items_;
  std::set<std::string> seen_;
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
