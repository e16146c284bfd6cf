// What the app's own window does with a navigation: it stays on the app's origin, and an address
// elsewhere that the person chose (a link, a new window) opens in their browser instead. The
// page's own Blob URLs (an export it offers) are saved as downloads, never shown in the window.
// Pure.
#pragma once

#include <string>
#include <string_view>

namespace tidora::shell::platform {

struct NavigationDecision {
  bool allow = false;
  bool open_in_browser = false;
  bool download = false;  // allowed only as a download
};

// ORIGIN is the app's origin without a trailing slash ("tidora://localhost"). Only addresses that
// begin with ORIGIN + "/" are allowed (other spellings of the host are other origins). A refused
// http(s) address is handed to the browser when BY_PERSON (a link click or a new-window request).
// "blob:" + ORIGIN + "/…" is allowed as a download.
NavigationDecision app_window_navigation(std::string_view address, std::string_view origin, bool by_person);

}  // namespace tidora::shell::platform
