// What the shell asks of a platform backend: the application to build (its identity, the app
// window, the app's scheme and where its web data lives) and the one entry that runs it. Each
// backend (platform/webkitgtk/ on Linux) defines run_app; the code above the platform folder
// includes only this header, never a backend's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host.h"

namespace tidora::shell::platform {

struct SchemeResponse {
  int status = 404;
  std::string content_type;
  std::string body;
};

struct AppDefinition {
  std::string application_id;  // "io.tidora.desktop"
  std::string product_name;
  std::string version;
  WindowSpec app_window;  // created at start, before the setup hook runs
  std::string scheme;     // served by `serve` to the app window only
  std::string origin;     // the app window's origin, where the bridge lives
  std::function<SchemeResponse(const std::string& path)> serve;
  std::filesystem::path app_data_folder;  // the app window's web storage
  std::filesystem::path app_cache_folder;
  // A start with no window: when a copy of the app already runs, this one ends at once without
  // raising it (that copy runs what is due itself).
  bool background = false;
};

struct RunOutcome {
  enum class Kind { finished, build_failed, setup_failed } kind = Kind::finished;
  std::string message;  // the toolkit's or the setup hook's description
};

// Builds the application, creates the app window, calls the setup hook and runs the event loop
// until the app window has closed. The state store is cleared before this returns.
RunOutcome run_app(const AppDefinition& definition, const AppHooks& hooks);

}  // namespace tidora::shell::platform
