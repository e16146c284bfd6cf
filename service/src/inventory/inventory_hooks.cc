#include "inventory/inventory_hooks.h"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.h"

namespace tidora::service::inventory {

using nlohmann::json;

namespace {}  // namespace

AccountReads account_reads(reddit::RedditAccounts& accounts) {
  AccountReads out;
  // A new import belongs to the account the page shows; each import and each run is read back
  // through its own account.
  out.username = [&accounts] { return accounts.current()->username(); };
  out.read_info = [&accounts](const std::vector<std::string>& names, bool background) {
    return accounts.current()->read_info(names, background);
  };
  out.reader_of = [&accounts](const std::string& name) -> std::optional<std::pair<std::string, ReadInfo>> {
    auto account = accounts.find(name);
    if (!account) return std::nullopt;
    auto user = account->username();
    if (!user) return std::nullopt;
    return std::make_pair(*user, ReadInfo([account](const std::vector<std::string>& names, bool background) {
      return account->read_info(names, background);
    }));
  };
  return out;
}

void connect_inventory(reddit::RedditAccounts& account, Importer& importer) {
  // The listed items are marked with where they came from; the inventory's own items are added
  // when the answer is written (items_stream), or read by the parts of a load read in parts, so
  // they are never all held at once.
  account.set_history_extension([&importer](const std::string& user, const std::string& type, std::vector<json>& items,
                                            reddit::HistoryLoad* load) -> Result<json> {
    if (auto s = importer.read_back_changed(user); !s.is_ok()) return s;
    auto store = importer.inventory();
    if (!store.is_ok()) return store.status();
    const std::string account = account_key(user);
    auto counts = (*store)->counts(account);
    if (!counts.is_ok()) return counts.status();
    std::vector<std::string> listed_ids;
    listed_ids.reserve(items.size());
    for (const auto& item : items) listed_ids.push_back(item["id"].get<std::string>());
    std::int64_t live_total = 0;
    auto both = (*store)->live_among(account, type, listed_ids, &live_total);
    if (!both.is_ok()) return both.status();
    for (auto& item : items)
      item["origin"] = both->count(item["id"].get_ref<const std::string&>()) ? "both" : "listing";
    std::int64_t total = 0;
    json by_state = json::object();
    for (const auto& [state, n] : *counts) {
      by_state[state] = n;
      total += n;
    }
    if (total == 0) return json{{"imported", false}};
    const auto added = std::max<std::int64_t>(0, live_total - static_cast<std::int64_t>(both->size()));
    if (load) {
      // A load read in parts reads these from the database as its readers reach them.
      InventoryStore* inventory = *store;
      load->set_tail(static_cast<size_t>(added), [inventory, account, type](const std::string& cursor, size_t most) {
        auto rows = inventory->live_after(account, type, cursor, most);
        // A failed read ends the tail: the load's answer still counts what is missing.
        return rows.is_ok() ? std::move(*rows) : reddit::TailRows{{}, true};
      });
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
