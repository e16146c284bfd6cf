#include "reddit/history_load.h"

#include <algorithm>
#include <regex>

namespace tidora::service::reddit {

using nlohmann::json;

void HistoryLoad::add_page(std::vector<json> items) {
  {
    std::lock_guard lock(mu_);
    for (auto& item : items) {
      auto id = item.value("id", std::string());
      if (seen_.insert(id).second) items_.push_back(std::move(item));
    }
    ++pages_;
  }
  changed_.notify_all();
}

void HistoryLoad::finish(std::optional<std::string> error) {
  {
    std::lock_guard lock(mu_);
    done_ = true;
    error_ = std::move(error);
  }
  changed_.notify_all();
}

json HistoryLoad::part(size_t from, size_t most, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, wait, [&] { return done_ || items_.size() > from; });
  json items = json::array();
  size_t end = std::min(items_.size(), from + most);
  for (size_t i = std::min(from, end); i < end; ++i) items.push_back(items_[i]);
  json out = {{"items", std::move(items)},
              {"next", std::max(end, std::min(from, items_.size()))},
              {"loaded", items_.size()},
              {"pages", pages_},
              {"done", done_ && end >= items_.size()}};
  if (error_) out["error"] = *error_;
  return out;
}

bool HistoryLoads::valid_id(const std::string& id) {
  static const std::regex kId("[A-Za-z0-9-]{8,64}");
  return std::regex_match(id, kId);
}

std::shared_ptr<HistoryLoad> HistoryLoads::open(const std::string& id) {
  auto load = std::make_shared<HistoryLoad>();
  {
    std::lock_guard lock(mu_);
    loads_.erase(std::remove_if(loads_.begin(), loads_.end(), [&](const auto& entry) { return entry.first == id; }),
                 loads_.end());
    loads_.emplace_back(id, load);
    if (loads_.size() > kKept) loads_.erase(loads_.begin());
  }
  opened_.notify_all();
  return load;
}

std::shared_ptr<HistoryLoad> HistoryLoads::find(const std::string& id, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  std::shared_ptr<HistoryLoad> found;
  opened_.wait_for(lock, wait, [&] {
    for (const auto& [key, load] : loads_) {
      if (key == id) found = load;
    }
    return found != nullptr;
  });
  return found;
}

}  // namespace tidora::service::reddit
