// Presets: named cleanup settings (filters, keep rules and action), kept in the history database
// so a later scheduled cleanup can stand on them. Functions over one connection; the caller holds
// the store's lock (HistoryStore::locked).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "store/database.h"

namespace tidora::service::store {

// The longest preset name, in characters.
constexpr std::size_t kMaxPresetName = 80;

// Every preset, by name without regard to case: [{id, name, job, createdAt, updatedAt}].
Result<nlohmann::json> list_presets(Database* db);
// Saves `job` under `name` (trimmed); a name already taken (any case) is a conflict.
Result<nlohmann::json> save_preset(Database* db, const std::string& name, const nlohmann::json& job,
                                   const std::string& now);
// Renames preset `id`; a missing preset is not found, a taken name a conflict.
Result<nlohmann::json> rename_preset(Database* db, std::int64_t id, const std::string& name, const std::string& now);
// Deletes preset `id`; a missing preset is not found.
Status delete_preset(Database* db, std::int64_t id);

}  // namespace tidora::service::store
