/*
 * Merges two lists sorted newest first, the listed items in memory and the live rows scanned by
 * each_live, into one JSON object written in pieces. Each scanned row first lets out the listed
 * items that sort before it, and the listed items left over follow the scan. The pieces form valid
 * JSON only when joined in order.
 */
#include "inventory/items_stream.h"

#include <unordered_set>
#include <vector>

#include "inventory/export_rows.h"

namespace tidora::service::inventory {
namespace {

using nlohmann::json;

constexpr std::size_t kBlock = 64 * 1024;

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void write_union(json answer, InventoryStore& store, const std::string& account, const std::string& type,
                 const Write& write) {
  json listed = std::move(answer["items"]);
  answer.erase("items");
  // Taken from the counts made earlier, not from the merge: 1,000 listed and 250 export-only give
  // 1250.
  answer["count"] = listed.size() + answer.value("exportOnly", std::size_t{0});
  struct Key {
    std::int64_t created;
    std::string id;
  };
  std::vector<Key> keys;
  std::unordered_set<std::string> listed_ids;
  keys.reserve(listed.size());
  for (const auto& item : listed) {
    // An unreadable date becomes 0 and sorts as oldest.
    keys.push_back({parse_export_date(item.value("createdAt", "")).value_or(0), item.value("id", "")});
    listed_ids.insert(keys.back().id);
  }
  std::string block = "{\"items\":[";
  bool first = true;
  auto put = [&](const std::string& text) {
    if (!first) block += ',';
    first = false;
    block += text;
    if (block.size() >= kBlock) {
      write(block);
      block.clear();
    }
  };
  std::size_t next = 0;
  (void)store.each_live(account, type, [&](const InventoryItem& item) {
    if (listed_ids.count(item.fullname)) return true;
    // Must match the ORDER BY of each_live, ties included.
    while (next < keys.size() && (keys[next].created > item.created_utc ||
                                  (keys[next].created == item.created_utc && keys[next].id > item.fullname))) {
      put(dumped(listed[next++]));
    }
    put(item.item_json);
    return true;
  });
  while (next < keys.size()) put(dumped(listed[next++]));
  block += ']';
  for (const auto& [key, value] : answer.items()) block += "," + json(key).dump() + ":" + dumped(value);
  block += '}';
  write(block);
}

}  // namespace tidora::service::inventory
