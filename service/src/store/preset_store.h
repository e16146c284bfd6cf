// Presets: named cleanup settings (filters, keep rules and action), kept in the history database
// so a later scheduled cleanup can stand on them. Functions over one connection; the caller holds
// the store's lock (HistoryStore::locked).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::store {

// The longest preset name, in characters.
constexpr std::size_t kMaxPresetName = 80;

// Every preset, by name without regard to case: [{id, name, job, accountId, createdAt, updatedAt}];
// only those of `account_id` when it is given.
Result<nlohmann::json> list_presets(Database* db, const std::optional<std::string>& account_id = std::nullopt);
// Saves `job` under `name` (trimmed) for the account its filters name; a name that account's
// presets already have (any case) is a conflict.
Result<nlohmann::json> save_preset(Database* db, const std::string& name, const nlohmann::json& job,
                                   const std::string& now);
// Renames preset `id`; a missing preset is not found, a taken name a conflict.
Result<nlohmann::json> rename_preset(Database* db, std::int64_t id, const std::string& name, const std::string& now);
// Deletes preset `id`; a missing preset is not found.
Status delete_preset(Database* db, std::int64_t id);

}  // namespace tidora::service::store
