// The GTK 3 + WebKitGTK backend of the webview host: a GtkApplication whose windows each hold one
// WebKitWebView, the app's scheme served from the bundle, the command bridge in a private script
// world of the app window's top frame, one web context per data folder, and the keyboard habits
// of a menu (Ctrl+Q quits, Ctrl+W closes a window, F11 toggles full screen). The application ends
// when the app window has closed. GTK runs on the main thread only; the Host methods marshal to it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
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
  WindowSpec app_window;       // created at start, before the setup hook runs
  std::string scheme;          // served by `serve` to the app window only
  std::string origin;          // the app window's origin, where the bridge lives
  std::function<SchemeResponse(const std::string& path)> serve;
  std::filesystem::path app_data_folder;   // the app window's web storage
  std::filesystem::path app_cache_folder;
};

struct RunOutcome {
  enum class Kind { finished, build_failed, setup_failed } kind = Kind::finished;
  std::string message;  // the toolkit's or the setup hook's description
};

// Builds the application, creates the app window, calls the setup hook and runs the event loop
// until the app window has closed. The state store is cleared before this returns.
RunOutcome run_webkitgtk_app(const AppDefinition& definition, const AppHooks& hooks);

}  // namespace tidora::shell::platform
