#include "inventory/inventory_hooks.h"

#include "inventory/history_union.h"

namespace tidora::service::inventory {

using nlohmann::json;

Importer::Reddit importer_reddit(reddit::RedditAccount& account) {
  return {[&account] { return account.username(); },
          [&account](const std::vector<std::string>& names) { return account.read_info(names); }};
}

void connect_inventory(reddit::RedditAccount& account, Importer& importer) {
  account.set_history_extension(
      [&importer](const std::string& user, const std::string& type, std::vector<json>& items) -> Result<json> {
        auto inventory = importer.current_items(user, type);
        if (!inventory.is_ok()) return inventory.status();
        const std::int64_t added = add_inventory(items, *inventory);
        auto counts = importer.counts(user);
        if (!counts.is_ok()) return counts.status();
        std::int64_t total = 0;
        json by_state = json::object();
        for (const auto& [state, n] : *counts) {
          by_state[state] = n;
          total += n;
        }
        if (total == 0) return json{{"imported", false}};
        json out = {{"imported", true}, {"exportOnly", added}, {"inventory", by_state}};
        const std::int64_t unread = by_state.value("pending", std::int64_t{0});
        if (unread > 0) {
          out["note"] = "Tidora is still reading your data export back from Reddit (" + std::to_string(unread) +
                        " items to go), so this list may not be complete yet.";
        } else if (added > 0) {
          out["note"] = "Your data export found " + std::to_string(added) + " items that Reddit's listings do not show; they are included.";
        }
        return out;
      });
  account.set_change_observer(
      [&importer](const std::string& user, const std::string& fullname) { importer.item_changed(user, fullname); });
}

}  // namespace tidora::service::inventory
