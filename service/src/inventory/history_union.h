// The history load's union of Reddit's listings and the imported inventory: one item per
// fullname (the listing's copy wins, being the newer read), each with `origin` "listing",
// "export" or "both". Pure.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "inventory/inventory_store.h"

namespace tidora::service::inventory {

// Marks `listed` and appends the inventory items the listings lack; answers how many were added.
std::int64_t add_inventory(std::vector<nlohmann::json>& listed, const std::vector<InventoryItem>& inventory);

}  // namespace tidora::service::inventory
