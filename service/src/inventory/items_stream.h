// Writing the history load's answer with the imported inventory: the listed items (already
// marked with their origin) and the live inventory items the listings lack, one per fullname,
// newest first, read from the database one at a time and written out in blocks, so a
// 100,000-item inventory is never held in memory whole.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "inventory/inventory_store.h"

namespace tidora::service::inventory {

using Write = std::function<void(const std::string&)>;

// `answer` is the listings' answer (items newest first, `exportOnly` from the history extension).
void write_union(nlohmann::json answer, InventoryStore& store, const std::string& account, const std::string& type,
                 const Write& write);

}  // namespace tidora::service::inventory
