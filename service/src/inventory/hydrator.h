// Hydrator: reads imported items back from Reddit with /api/info, 100 fullnames a request, and
// sorts each into live (still there and still the person's), deleted, foreign (another author)
// or missing (Reddit no longer knows it). An imported trace ("vote:t1_…", "saved:…", "hidden:…")
// is read by the thing under it: live while Reddit still shows the trace on it, else missing. The
// requests go through the account's pacer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "inventory/inventory_store.h"

namespace tidora::service::inventory {

// Asks Reddit for up to 100 fullnames; answers the listing's children. `background` for an
// import's read-back, which yields to a history load the person waits for.
using ReadInfo = std::function<Result<nlohmann::json>(const std::vector<std::string>& fullnames, bool background)>;

// What reading items back needs of the Reddit account: who is signed in, and /api/info through
// its pacer. The importer's read-back and the verifier's both take it (inventory_hooks.h makes it).
struct AccountReads {
  std::function<std::optional<std::string>()> username;  // the signed-in person, if any
  ReadInfo read_info;
  // With several accounts signed in: the reads of the account (its lower-case user name) when it
  // is signed in, with its user name as Reddit writes it. Without it, only `username` is read for.
  std::function<std::optional<std::pair<std::string, ReadInfo>>(const std::string& account)> reader_of;
  // The reads of `account` (lower-case user name), or nothing when it is not signed in.
  std::optional<std::pair<std::string, ReadInfo>> reader(const std::string& account) const;
};

inline constexpr int kInfoBatch = 100;

// The things to ask Reddit for: each asked name, a trace's by its thing, each thing once.
std::vector<std::string> things_to_read(const std::vector<std::string>& asked);

// What Reddit's answer says of each asked item, for `username` (compared without case).
std::vector<ReadBack> sort_read_back(const std::vector<std::string>& asked, const nlohmann::json& children,
                                     const std::string& username);

// Reads back one batch of `fullnames` and records it; answers what was recorded.
Result<std::vector<ReadBack>> hydrate_batch(InventoryStore& store, const ReadInfo& read_info,
                                            const std::string& account, const std::string& username,
                                            const std::vector<std::string>& fullnames, const std::string& now,
                                            bool background);

}  // namespace tidora::service::inventory
