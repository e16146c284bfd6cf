/*
 * Turns the shell's configuration and the run options into one application definition, adds the
 * hooks and hands both to the platform backend. Folders, window and scheme are settled before
 * run_app; the service, window events and page commands are left to the hooks. The outcome of
 * run_app decides the exit status.
 */
#include "app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app_paths.h"
#include "bundle_server.h"
#include "platform/app_definition.h"
#include "quit_question.h"
#include "shell_config.h"

namespace tidora::shell {

namespace fs = std::filesystem;

int run(const RunOptions& options) {
  const ShellConfig& config = shell_config();
  const auto data = application_data_folder_here(config.identifier);
  // Without an application data folder, the webview's data goes under the temporary folder, and so
  // does the cache if neither variable below helps.
  const fs::path base = data ? *data : temporary_folder() / "tidora";
  const char* xdg_cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  fs::path cache = base / "cache";
  // An unset, empty or relative variable is passed over. XDG_CACHE_HOME=/var/c gives /var/c plus
  // the identifier; failing that, HOME=/home/u gives /home/u/.cache plus the identifier.
  if (xdg_cache && fs::path(xdg_cache).is_absolute()) {
    cache = fs::path(xdg_cache) / config.identifier;
  } else if (home && fs::path(home).is_absolute()) {
    cache = fs::path(home) / ".cache" / config.identifier;
  }

  platform::AppDefinition definition;
  definition.application_id = config.identifier;
  definition.product_name = config.product_name;
  definition.version = std::to_string(config.version.major) + "." + std::to_string(config.version.minor) + "." +
                       std::to_string(config.version.patch);
  const MainWindowConfig& main = config.main_window;
  // A background run loads the same page with ?background=1 in a window that starts hidden and
  // unfocused; the end_background command can ask it to close while it is still not shown.
  definition.app_window =
      platform::WindowSpec{.label = main.label,
                           .url = main_window_url(config) + (options.background ? "?background=1" : ""),
                           .title = main.title,
                           .width = main.width,
                           .height = main.height,
                           .min_width = main.min_width,
                           .min_height = main.min_height,
                           .resizable = main.resizable,
                           .centered = main.centered,
                           .focused = !options.background,
                           .hidden = options.background,
                           .app_window = true,
                           .data_folder = base / "webview",
                           .navigation = {},
                           .icon_png = config.icon_png};
  definition.scheme = config.scheme;
  // An origin has no trailing slash, so the dev URL loses its last character: one ending in :5173/
  // becomes one ending in :5173.
  definition.origin = config.use_dev_server ? config.dev_url.substr(0, config.dev_url.size() - 1) : config.app_origin;
  definition.serve = [](const std::string& path) {
    const BundleResponse file = serve_bundle_path(path);
    return platform::SchemeResponse{file.status, file.content_type, file.body};
  };
  definition.app_data_folder = base / "webview";
  definition.app_cache_folder = cache;
  definition.background = options.background;

  platform::AppHooks hooks;
  // The options are copied into the hook, so it does not depend on the caller's object.
  hooks.setup = [options](platform::Host& host) { return setup_app(host, options); };
  hooks.window_events = on_window_event;
  hooks.app_close_prompt = close_prompt;
  hooks.command = on_command;

  const auto outcome = platform::run_app(definition, hooks);
  switch (outcome.kind) {
    case platform::RunOutcome::Kind::build_failed:
      std::fprintf(stderr, "failed to run Tidora desktop shell: %s\n", outcome.message.c_str());
      return EXIT_FAILURE;
    case platform::RunOutcome::Kind::setup_failed:
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", outcome.message.c_str());
      return EXIT_FAILURE;
    case platform::RunOutcome::Kind::finished: break;
  }
  return EXIT_SUCCESS;
}

}  // namespace tidora::shell
