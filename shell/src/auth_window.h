// The embedded authenticator: the one command the UI may send, open_embedded_authenticator, which
// checks its arguments, opens a sign-in window for Reddit or Discord with the provider's own
// persistent data folder, and watches it until it reaches a completion address. The command body
// runs on a worker thread and talks to windows only through the host.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "tidora/status.h"

namespace tidora::shell {

inline constexpr std::string_view kOpenEmbeddedAuthenticator = "open_embedded_authenticator";

struct AuthRequest {
  std::string provider;
  std::string url;
  std::string title;
  std::vector<std::string> completion_prefixes;
};

// Succeeds for "reddit" and "discord" exactly; fails with "Unsupported auth provider." for any
// other name (other letter case, surrounding spaces or characters outside [A-Za-z0-9_-] included).
Status validate_auth_provider(std::string_view provider);

// "tidora-auth-" + PROVIDER: one sign-in window per provider at a time.
std::string auth_window_label(std::string_view provider);

// APP_DATA_FOLDER/auth/PROVIDER, or TEMP_FOLDER/tidora/auth/PROVIDER without one.
std::filesystem::path auth_data_folder(const std::optional<std::filesystem::path>& app_data_folder,
                                       const std::filesystem::path& temp_folder, std::string_view provider);

// URL parsed as an absolute address (any scheme) in its normalised text form, escapes kept; or
// "Invalid auth URL: " + the parser's description.
Result<std::string> parse_auth_url(const std::string& url);

// The sign-in window's settings: 520 × 740, at least 420 × 560, resizable, focused, centred, its
// data folder, and a navigation handler that runs WATCH over every address. On a completion the
// handler emits "tidora://auth-complete" with "PROVIDER:STATUS", asks the window to close and
// refuses the navigation, so the completion page is never loaded.
platform::WindowSpec auth_window_spec(platform::Host& host, const AuthRequest& request, const std::string& parsed_url,
                                      const std::filesystem::path& data_folder);

// The command body, on a worker thread: validate, close the provider's open window, parse the
// address, create the data folder, build the window. Success once the window is built (it does
// not wait for the sign-in); otherwise the one message the UI shows.
Status open_embedded_authenticator(platform::Host& host, const AuthRequest& request,
                                   const std::optional<std::filesystem::path>& app_data_folder,
                                   const std::filesystem::path& temp_folder);

}  // namespace tidora::shell
