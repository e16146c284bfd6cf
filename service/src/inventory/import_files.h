// Small pieces the importer's files share: the import's files on disk and its stored texts.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tidora::service::inventory::import_files {

// A stored JSON text, or `fallback` when it does not read.
inline nlohmann::json parse_or(const std::string& text, nlohmann::json fallback) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

// An import's stored summary: always an object, whatever the stored text holds.
inline nlohmann::json stored_summary(const std::string& text) {
  auto j = parse_or(text, nlohmann::json::object());
  return j.is_object() ? j : nlohmann::json::object();
}

// An import's stored list of files, each {name, size, received} (plus `ignored` for a file left
// out), whatever the stored text holds: a member of another type reads as empty or 0, so nothing
// stored can stop the worker or the status.
inline nlohmann::json stored_files(const std::string& text) {
  auto j = parse_or(text, nlohmann::json::array());
  nlohmann::json out = nlohmann::json::array();
  if (!j.is_array()) return out;
  for (const auto& f : j) {
    auto member = [&f](const char* name) { return f.is_object() && f.contains(name) ? f[name] : nlohmann::json(); };
    const auto name = member("name"), size = member("size"), received = member("received");
    nlohmann::json file = {{"name", name.is_string() ? name.get<std::string>() : std::string()},
                           {"size", size.is_number_integer() ? size.get<std::int64_t>() : 0},
                           {"received", received.is_number_integer() ? received.get<std::int64_t>() : 0}};
    if (member("ignored") == true) file["ignored"] = true;
    out.push_back(std::move(file));
  }
  return out;
}

// A whole-number member of a stored JSON object, or 0 when it is missing or not a number.
inline std::int64_t int_of(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Where the `index`th chosen file of import `id` is kept while it arrives and is read.
inline std::string part_path(const std::string& folder, std::int64_t id, std::size_t index) {
  return folder + "/" + std::to_string(id) + "/" + std::to_string(index) + ".part";
}

}  // namespace tidora::service::inventory::import_files
