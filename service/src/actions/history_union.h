// The history load's answer joined with the imported inventory: the listings' items (already
// marked with where they came from by the inventory's history extension) and the inventory's live
// items the listings lack, written out together, newest first, as the answer is sent, so a
// 100,000-item inventory is never held in memory whole.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "inventory/importer.h"
#include "inventory/items_stream.h"

namespace tidora::service::actions {

// True when the listings' answer lacks items only the inventory has and holds its items whole (a
// load read in parts gives the inventory's items with its parts instead).
bool needs_inventory_items(const nlohmann::json& listed);

// Writes `listed` with the inventory's items of `type` (all, post or comment) for the account the
// answer names; fails when the inventory cannot be opened.
Result<std::function<void(const inventory::Write&)>> with_inventory_items(nlohmann::json listed,
                                                                          inventory::Importer& importer,
                                                                          const std::string& type);

}  // namespace tidora::service::actions
