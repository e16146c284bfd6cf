// ShellConfig: the shell's fixed configuration, compiled in and created once before the event loop
// runs. Nothing is read from a file; changing a value means building the shell again. Immutable
// after creation, so any thread may read it without locking.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidora::shell {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// The one window that exists from the start.
struct MainWindowConfig {
  std::string label;
  std::string entry;  // the bundle file the window opens, "index.html"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = true;
  bool resizable = true;
};

struct ShellConfig {
  // Identity.
  std::string product_name;
  Version version;
  std::string identifier;  // names the per-user application data folder

  MainWindowConfig main_window;

  // The UI bundle: served under the app's own scheme, or taken from the UI development server in
  // a development build of the shell.
  std::string scheme;      // "tidora"
  std::string app_origin;  // "tidora://localhost", the UI's origin
  std::string dev_url;     // "http://127.0.0.1:5173/"
  bool use_dev_server = false;

  // Packaging.
  std::string target_triple;                // carried in the runtime's second file name
  std::string project_folder;               // the shell's source folder on the building machine
  std::span<const unsigned char> icon_png;  // 1024 × 1024 RGBA
};

// The compiled-in record, created on first use. Creating it parses the version and the development
// address; both are constants, so a correct build never fails here (a broken one aborts at start).
const ShellConfig& shell_config();

// Parses "MAJOR.MINOR.PATCH" (plain decimal numbers); nothing for anything else.
std::optional<Version> parse_version(std::string_view text);

// The address the main window opens: the bundle entry under the app's origin, or the development
// server in a development build.
std::string main_window_url(const ShellConfig& config);

// The port of the local API service: the environment value given to it, the port the stale-listener
// clean-up searches and the port the UI calls.
inline constexpr int kApiPort = 8787;

}  // namespace tidora::shell
