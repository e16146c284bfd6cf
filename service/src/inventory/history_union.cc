/*
 * Merges imported items into the listed ones in two passes: the first marks each listed item and
 * notes its id, the second appends the inventory items whose id was not noted.
 */
#include "inventory/history_union.h"

#include <unordered_set>

namespace tidora::service::inventory {

std::int64_t add_inventory(std::vector<nlohmann::json>& listed, const std::vector<InventoryItem>& inventory) {
  std::unordered_set<std::string> imported;
  imported.reserve(inventory.size());
  for (const auto& item : inventory) imported.insert(item.fullname);
  std::unordered_set<std::string> seen;
  seen.reserve(listed.size());
  for (auto& item : listed) {
    const std::string& id = item["id"].get_ref<const std::string&>();
    seen.insert(id);
    item["origin"] = imported.count(id) ? "both" : "listing";
  }
  std::int64_t added = 0;
  for (const auto& item : inventory) {
    if (seen.count(item.fullname)) continue;
    auto parsed = nlohmann::json::parse(item.item_json, nullptr, false);
    // Text that does not parse comes back as a discarded value, not an exception, and is skipped
    // here without being counted.
    if (!parsed.is_object()) continue;
    parsed["origin"] = "export";
    listed.push_back(std::move(parsed));
    seen.insert(item.fullname);
    ++added;
  }
  return added;
}

}  // namespace tidora::service::inventory
