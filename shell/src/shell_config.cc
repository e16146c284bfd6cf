/*
 * Builds the shell's fixed settings once and hands out the same read-only record afterwards. The
 * first call of shell_config runs make_config, which fills the record from constants and build
 * macros and aborts when the version or the development address does not parse. main_window_url
 * works only from the record it is given, so it can be called with a different one.
 */
#include "shell_config.h"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "app_icon.h"

#ifndef TIDORA_PROJECT_FOLDER
#error "TIDORA_PROJECT_FOLDER must name the shell's source folder"
#endif
#ifndef TIDORA_TARGET_TRIPLE
#error "TIDORA_TARGET_TRIPLE must name the build's target"
#endif

namespace tidora::shell {

namespace {

ShellConfig make_config() {
  ShellConfig config;
  config.product_name = "Tidora";
  const auto version = parse_version("0.1.0");
  config.identifier = "io.tidora.desktop";

  config.main_window = MainWindowConfig{.label = "main",
                                        .entry = "index.html",
                                        .title = "Tidora",
                                        .width = 1280,
                                        .height = 860,
                                        .min_width = 960,
                                        .min_height = 700,
                                        .centered = true,
                                        .resizable = true};

  config.scheme = "tidora";
  config.app_origin = "tidora://localhost";
  config.dev_url = "http://127.0.0.1:5173/";
#ifdef TIDORA_SHELL_DEV_UI
  config.use_dev_server = true;
#endif

  config.target_triple = TIDORA_TARGET_TRIPLE;
  config.project_folder = TIDORA_PROJECT_FOLDER;
  config.icon_png = app_icon_png();

  // Both values are constants; a failure here is a broken build, not a run-time condition.
  if (!version || !g_uri_is_valid(config.dev_url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    std::fputs("Tidora: the compiled-in configuration is invalid\n", stderr);
    std::abort();
  }
  config.version = *version;
  return config;
}

}  // namespace

const ShellConfig& shell_config() {
  // Initialization of a local static is thread-safe, so callers racing for the first use still get
  // one finished record.
  static const ShellConfig config = make_config();
  return config;
}

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  int* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < 3; ++i) {
    // The digit check is needed because from_chars accepts a minus sign, which would let "-1.2.3"
    // through. A part too large for an int fails in from_chars itself, while leading zeros pass:
    // "01.2.3" reads as 1.2.3.
    if (at == end || *at < '0' || *at > '9') return std::nullopt;
    const auto [next, ec] = std::from_chars(at, end, *parts[i]);
    if (ec != std::errc()) return std::nullopt;
    at = next;
    if (i < 2) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
  }
  if (at != end) return std::nullopt;
  return version;
}

std::string main_window_url(const ShellConfig& config) {
  if (config.use_dev_server) return config.dev_url;
  return config.app_origin + "/" + config.main_window.entry;
}

}  // namespace tidora::shell
