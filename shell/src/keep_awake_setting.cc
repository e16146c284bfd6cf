/*
 * Answers true unless settings.json holds an object whose keepAwakeDuringRuns is the boolean
 * false; the file is read anew on each call.
 */
#include "keep_awake_setting.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tidora::shell {

bool keep_awake_in_settings(std::string_view settings_json) {
  // Without exceptions, broken or empty text gives a discarded value, which is not an object.
  const auto settings = nlohmann::json::parse(settings_json, nullptr, /*allow_exceptions=*/false);
  if (!settings.is_object()) return true;
  const auto at = settings.find("keepAwakeDuringRuns");
  return at == settings.end() || !at->is_boolean() || at->get<bool>();
}

bool keep_awake_during_runs(const std::filesystem::path& data_folder) {
  std::ifstream in(data_folder / "settings.json");
  if (!in) return true;
  std::ostringstream text;
  text << in.rdbuf();
  return keep_awake_in_settings(text.str());
}

}  // namespace tidora::shell
