/*
 * Sorts an address by its prefix into stay, download, hand to the browser or drop.
 */
#include "platform/navigation_policy.h"

namespace tidora::shell::platform {

NavigationDecision app_window_navigation(std::string_view address, std::string_view origin, bool by_person) {
  const std::string own = std::string(origin) + "/";
  if (address.starts_with(own)) return {.allow = true, .open_in_browser = false};
  if (address.starts_with("blob:" + own)) {
    return {.allow = true, .open_in_browser = false, .download = true};
  }
  const bool web = address.starts_with("http://") || address.starts_with("https://");
  return {.allow = false, .open_in_browser = by_person && web};
}

}  // namespace tidora::shell::platform
