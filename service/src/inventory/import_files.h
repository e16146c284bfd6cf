// Small pieces the importer's files share: the import's files on disk and its stored texts.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tidora::service::inventory::import_files {

inline std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A stored JSON text, or `fallback` when it does not read.
inline nlohmann::json parse_or(const std::string& text, nlohmann::json fallback) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

// Where the `index`th chosen file of import `id` is kept while it arrives and is read.
inline std::string part_path(const std::string& folder, std::int64_t id, std::size_t index) {
  return folder + "/" + std::to_string(id) + "/" + std::to_string(index) + ".part";
}

}  // namespace tidora::service::inventory::import_files
