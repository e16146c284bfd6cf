/*
 * Joins a listings answer to the inventory in two stages: a check whether the join is wanted, then
 * a writer prepared up front, so that an inventory that cannot open is reported before anything is
 * written.
 */
#include "actions/history_union.h"

#include <malloc.h>

#include <memory>

#include "core/ascii_case.h"

namespace tidora::service::actions {

bool needs_inventory_items(const nlohmann::json& listed) {
  return listed.value("exportOnly", 0) != 0 && listed.contains("items");
}

Result<std::function<void(const inventory::Write&)>> with_inventory_items(nlohmann::json listed,
                                                                          inventory::Importer& importer,
                                                                          const std::string& type) {
  auto store = importer.inventory();
  if (!store.is_ok()) return store.status();
  // Read before `listed` is moved into the shared answer below.
  const std::string account = account_key(listed.value("username", ""));
  auto answer = std::make_shared<nlohmann::json>(std::move(listed));
  return std::function<void(const inventory::Write&)>(
      [answer, inventory = *store, account, type](const inventory::Write& write) {
        // The answer is given up to this write, so the returned function is good for one call.
        inventory::write_union(std::move(*answer), *inventory, account, type, write);
        // The answer's blocks and rows were freed on this worker thread: give the memory back.
        malloc_trim(0);
      });
}

}  // namespace tidora::service::actions
