#include "inventory/inventory_hooks.h"

#include <cctype>
#include <unordered_set>

namespace tidora::service::inventory {

using nlohmann::json;

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Importer::Reddit importer_reddit(reddit::RedditAccount& account) {
  return {[&account] { return account.username(); },
          [&account](const std::vector<std::string>& names, bool background) {
            return account.read_info(names, background);
          }};
}

void connect_inventory(reddit::RedditAccount& account, Importer& importer) {
  // The listed items are marked with where they came from; the inventory's own items are added
  // when the answer is written (items_stream), so they are never all held at once.
  account.set_history_extension([&importer](const std::string& user, const std::string& type, std::vector<json>& items,
                                            bool parts) -> Result<json> {
    if (auto s = importer.read_back_changed(user); !s.is_ok()) return s;
    auto store = importer.inventory();
    if (!store.is_ok()) return store.status();
    const std::string account = lower(user);
    auto counts = (*store)->counts(account);
    if (!counts.is_ok()) return counts.status();
    auto names = (*store)->live_names(account, type);
    if (!names.is_ok()) return names.status();
    const std::unordered_set<std::string> live(names->begin(), names->end());
    std::unordered_set<std::string> both;
    for (auto& item : items) {
      const std::string& id = item["id"].get_ref<const std::string&>();
      const bool imported = live.count(id) > 0;
      if (imported) both.insert(id);
      item["origin"] = imported ? "both" : "listing";
    }
    std::int64_t total = 0;
    json by_state = json::object();
    for (const auto& [state, n] : *counts) {
      by_state[state] = n;
      total += n;
    }
    if (total == 0) return json{{"imported", false}};
    const auto added = static_cast<std::int64_t>(live.size() - both.size());
    if (parts) {
      // A load read in parts publishes these with its pages.
      std::unordered_set<std::string> listed;
      for (const auto& item : items) listed.insert(item["id"].get<std::string>());
      const Status each = (*store)->each_live(account, type, [&](const InventoryItem& item) {
        if (listed.count(item.fullname)) return true;
        auto parsed = json::parse(item.item_json, nullptr, false);
        if (parsed.is_object()) items.push_back(std::move(parsed));
        return true;
      });
      if (!each.is_ok()) return each;
    }
    json out = {{"imported", true}, {"exportOnly", added}, {"inventory", by_state}};
    const std::int64_t unread = by_state.value("pending", std::int64_t{0});
    if (unread > 0) {
      out["note"] = "Tidora is still reading your data export back from Reddit (" + std::to_string(unread) +
                    " items to go), so this list may not be complete yet.";
    } else if (added > 0) {
      out["note"] = "Your data export found " + std::to_string(added) +
                    " items that Reddit's listings do not show; they are included.";
    }
    return out;
  });
  account.set_change_observer(
      [&importer](const std::string& user, const std::string& fullname) { importer.item_changed(user, fullname); });
}

}  // namespace tidora::service::inventory
