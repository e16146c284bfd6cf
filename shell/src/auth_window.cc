/*
 * Opens a provider's sign-in window and watches its navigation for the completion address.
 * open_embedded_authenticator runs the steps in order and returns at the first failure, with the
 * checks that need no window or file first. The navigation handler built by auth_window_spec
 * outlives that call, so it carries its own copy of what it matches against and reports back
 * through the host's events.
 */
#include "auth_window.h"

#include <glib.h>

#include <memory>
#include <system_error>

#include "completion_watch.h"

namespace tidora::shell {

namespace fs = std::filesystem;

Status validate_auth_provider(std::string_view provider) {
  for (const char c : provider) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return bad_input("Unsupported auth provider.");
  }
  // The name goes on to form both a window label and a folder name, so exact comparison limits
  // those to two fixed values.
  if (provider != "reddit" && provider != "discord") {
    return bad_input("Unsupported auth provider.");
  }
  return Status::ok();
}

std::string auth_window_label(std::string_view provider) { return "tidora-auth-" + std::string(provider); }

fs::path auth_data_folder(const std::optional<fs::path>& app_data_folder, const fs::path& temp_folder,
                          std::string_view provider) {
  const fs::path base = app_data_folder ? *app_data_folder : temp_folder / "tidora";
  return base / "auth" / provider;
}

Result<std::string> parse_auth_url(const std::string& url) {
  GError* error = nullptr;
  // ENCODED keeps escapes such as %2F in a query: the authorize address carries its redirect URI
  // percent-encoded, and decoding it would change what the provider receives.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    // The message is copied into a string before g_clear_error frees the error that holds it.
    std::string message = "Invalid auth URL: " + std::string(error ? error->message : "");
    g_clear_error(&error);
    return bad_input(message);
  }
  // g_uri_to_string returns memory the caller owns, so the text is copied before it is freed, and
  // the parsed address is released separately.
  char* text = g_uri_to_string(uri);
  std::string parsed(text);
  g_free(text);
  g_uri_unref(uri);
  return parsed;
}

platform::WindowSpec auth_window_spec(platform::Host& host, const AuthRequest& request, const std::string& parsed_url,
                                      const fs::path& data_folder) {
  // The watch copies the request's strings because the request is only borrowed for this call.
  // Shared ownership lets copies of the handler use one immutable watch.
  auto watch = std::make_shared<const CompletionWatch>(
      CompletionWatch{request.completion_prefixes, request.provider, auth_window_label(request.provider)});
  platform::WindowSpec spec;
  spec.label = watch->label;
  spec.url = parsed_url;
  spec.title = request.title;
  spec.width = 520;
  spec.height = 740;
  spec.min_width = 420;
  spec.min_height = 560;
  spec.resizable = true;
  spec.centered = true;
  spec.focused = true;
  spec.data_folder = data_folder;
  // Returning true lets the page load. The host is captured by reference, so it must outlive the
  // window that holds this handler.
  spec.navigation = [&host, watch](const std::string& address) {
    const auto payload = completion_payload(*watch, address);
    if (!payload) return true;
    host.emit(std::string(kAuthCompleteEvent), *payload);
    // The window may already be gone by the time the completion is seen, so its label is checked
    // first.
    if (host.window_exists(watch->label)) host.request_close(watch->label);
    return false;
  };
  return spec;
}

Status open_embedded_authenticator(platform::Host& host, const AuthRequest& request,
                                   const std::optional<fs::path>& app_data_folder, const fs::path& temp_folder) {
  if (Status valid = validate_auth_provider(request.provider); !valid.is_ok()) return valid;
  if (request.completion_prefixes.empty()) return bad_input("Missing auth completion URL.");

  const std::string label = auth_window_label(request.provider);
  // The new window reuses this label, so the old one is asked to go first. This happens before the
  // address is parsed, so a bad address still costs the user the window that was open.
  if (host.window_exists(label)) host.request_close(label);

  const auto parsed = parse_auth_url(request.url);
  if (!parsed.is_ok()) return parsed.status();

  const fs::path folder = auth_data_folder(app_data_folder, temp_folder, request.provider);
  std::error_code ec;
  // An existing folder is not an error here, so a repeated sign-in reuses the provider's earlier
  // data.
  fs::create_directories(folder, ec);
  if (ec) return internal_error("Could not create auth data directory: " + ec.message());

  const Status built = host.build_window(auth_window_spec(host, request, parsed.value(), folder));
  if (!built.is_ok()) return internal_error("Failed to open auth window: " + built.message());
  return Status::ok();
}

}  // namespace tidora::shell
