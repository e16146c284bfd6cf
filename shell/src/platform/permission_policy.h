// Which page may show desktop notifications: the app's own page in the app window, on the app's
// origin, and nothing else (sign-in windows show other sites, which get no say on the desktop).
// Pure.
#pragma once

#include <string_view>

namespace tidora::shell::platform {

// ORIGIN is the app's origin without a trailing slash; PAGE_ADDRESS the asking page's address.
bool grants_notifications(bool app_window, std::string_view page_address, std::string_view origin);

}  // namespace tidora::shell::platform
