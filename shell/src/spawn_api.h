// Launching the local API service: find the packaged runtime and the service folder, prepare the
// process directory and the two log files, and start the runtime with the entry script and the
// service's environment. The decisions (which candidate, which folder, which environment) are pure
// functions; launch_api does the work. Runs on the main thread inside the setup hook; it starts no
// thread and never waits for the child.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tidora/status.h"

namespace tidora::shell {

// The folders the search starts from; an absent one is skipped without a message.
struct SidecarFolders {
  std::optional<std::filesystem::path> executable;  // the folder holding the running shell
  std::optional<std::filesystem::path> resource;    // the application's resource folder
  std::optional<std::filesystem::path> project;     // the shell's source folder, compiled in
};

// Runtime candidates in the order they are tried; the second file name carries TARGET_TRIPLE.
std::vector<std::filesystem::path> runtime_candidates(const SidecarFolders& folders, const std::string& target_triple);

// Service-folder candidates ("tidora-api") in the order they are tried.
std::vector<std::filesystem::path> service_folder_candidates(const SidecarFolders& folders);

// The first path that exists (following symbolic links; a folder counts as well as a file).
std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& paths);

// What the service is given in its environment, in this order.
struct ApiEnvironment {
  int port;
  std::string web_origin;
  std::string cors_origin;
};
std::vector<std::pair<std::string, std::string>> api_environment_values(const ApiEnvironment& env);

// BASE ("NAME=value" entries) with each of OVERRIDES set, replacing entries of the same name and
// keeping every other entry unchanged and in order.
std::vector<std::string> merged_environment(const std::vector<std::string>& base,
                                            const std::vector<std::pair<std::string, std::string>>& overrides);

// Everything one launch needs, decided before anything is created.
struct LaunchPlan {
  std::filesystem::path runtime;
  std::filesystem::path entry_script;
  std::filesystem::path process_directory;
};

// Steps up to the entry-script check: the first runtime, the first service folder, the entry
// script inside it and the process directory (APP_DATA_FOLDER, else TEMP_FOLDER/tidora). Fails with
// "Could not find bundled Tidora Node sidecar.", "Could not find bundled Tidora API resources." or
// "Could not find Tidora API entrypoint at PATH.".
Result<LaunchPlan> plan_launch(const SidecarFolders& folders, const std::string& target_triple,
                               const std::optional<std::filesystem::path>& app_data_folder,
                               const std::filesystem::path& temp_folder);

// Creates the process directory, truncates the two logs ("tidora-api.stdout.log",
// "tidora-api.stderr.log"; the null device when one cannot be opened), or appends to them with
// KEEP_LOGS (a restart keeps what the ended service wrote), and starts the runtime with
// the entry script as its one argument, working in the process directory, with this process's
// environment plus ENV. Gives the child's id, or fails with "Could not create Tidora process
// directory: …" or "Failed to start Tidora API sidecar: …" and the system's description.
Result<pid_t> launch_api(const LaunchPlan& plan, const ApiEnvironment& env, bool keep_logs = false);

}  // namespace tidora::shell
