// The person's choice whether Tidora keeps the machine from suspending during a live run:
// `"keepAwakeDuringRuns": false` in settings.json in the application data folder turns it off. The
// file is shared with the service (which reads its own keys there) and is never written here.
#pragma once

#include <filesystem>
#include <string_view>

namespace tidora::shell {

// Whether SETTINGS_JSON (the file's text) leaves keeping awake on: true unless it is a JSON object
// whose `keepAwakeDuringRuns` is false. A file that is not JSON, or a value of another type, does
// not turn it off.
bool keep_awake_in_settings(std::string_view settings_json);

// keep_awake_in_settings of DATA_FOLDER/settings.json; true when the file is missing or unreadable.
bool keep_awake_during_runs(const std::filesystem::path& data_folder);

}  // namespace tidora::shell
