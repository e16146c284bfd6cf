/*
 * Collects the items of a running history load and hands them out by position to readers that may
 * wait for more. Positions below the number of held items are answered from memory; higher ones
 * come from the tail reader, once the load has finished without an error. A tail has to be set
 * before finish is called, or a reader in between would be told that everything was done.
 * HistoryLoads lets a reader find a load by its id, and each class guards its state with its own
 * mutex.
 */
#include "reddit/history_load.h"
#include "core/json_depth.h"

#include <algorithm>
#include <iterator>
#include <regex>

namespace tidora::service::reddit {

using nlohmann::json;

// Ids stay in seen_ after the items are stored, because read_tail uses them to pass over rows the
// pages already had. A page counts even if all its items were duplicates.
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

void HistoryLoad::set_tail(size_t count, TailReader read) {
  {
    std::lock_guard lock(mu_);
    tail_ = std::move(read);
    tail_count_ = count;
    // read_tail relies on the entry for position 0: with it, upper_bound never returns the first
    // entry and std::prev stays valid.
    tail_cursors_ = {{0, ""}};
    tail_end_.reset();
  }
  changed_.notify_all();
}

// The caller holds mu_, also while the tail reader runs, so that reader must not call back into
// this object.
std::vector<json> HistoryLoad::read_tail(size_t at, size_t most) {
  std::vector<json> out;
  // Readers go on from where the last part ended; another position starts from the nearest known.
  auto known = std::prev(tail_cursors_.upper_bound(at));
  // With cursors known at 0 and 50, a read at 70 starts from 50 and passes over 20 rows.
  size_t position = known->first;
  std::string cursor = known->second;
  while (out.size() < most && !(tail_end_ && position >= *tail_end_)) {
    TailRows read = tail_(cursor, most);
    size_t used = 0;
    for (; used < read.rows.size() && out.size() < most; ++used) {
      const TailRow& row = read.rows[used];
      cursor = row.after;
      // Such a row moves the cursor but not the position: tail positions count only the rows that
      // the pages lacked.
      if (seen_.count(row.id)) continue;  // the pages had it
      if (position++ < at) continue;
      auto item = parse_bounded(row.text);
      if (item.is_object()) out.push_back(std::move(item));
    }
    tail_cursors_[position] = cursor;
    // The end is known only when the whole batch was used; one cut short by `most` still has rows
    // to give. An empty batch also counts as the end, which keeps the loop from running forever.
    if (used == read.rows.size() && (read.end || read.rows.empty())) tail_end_ = position;
  }
  return out;
}

json HistoryLoad::part(size_t from, size_t most, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, wait, [&] { return done_ || items_.size() > from; });
  json items = json::array();
  size_t end = std::min(items_.size(), from + most);
  for (size_t i = std::min(from, end); i < end; ++i) items.push_back(items_[i]);
  // With 15 items held, from 10 and most 20 give items 10 to 14 and a next of 15. A position
  // beyond the held items is brought back to 15 unless the tail answers it.
  size_t next = std::max(end, std::min(from, items_.size()));
  // Past the pages of a finished load: the tail, read from where it is kept.
  if (done_ && tail_ && from >= items_.size() && !error_) {
    for (auto& item : read_tail(from - items_.size(), most)) items.push_back(std::move(item));
    next = from + items.size();
  }
  // The tail's share is the estimate given to set_tail until its end has been read, and exact from
  // then on.
  const size_t loaded = items_.size() + (tail_end_ ? *tail_end_ : tail_count_);
  const bool tail_done = !tail_ || (tail_end_ && next >= items_.size() + *tail_end_);
  json out = {{"items", std::move(items)},
              {"next", next},
              {"loaded", loaded},
              {"pages", pages_},
              {"done", done_ && end >= items_.size() && (error_ || tail_done)}};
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
    // Only the list forgets the oldest entry; a thread that still holds its pointer can go on
    // using that load.
    if (loads_.size() > kKept) loads_.erase(loads_.begin());
  }
  opened_.notify_all();
  return load;
}

// A reader may ask before the load is opened, so the search runs again after each open. It answers
// null once the wait is over.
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
