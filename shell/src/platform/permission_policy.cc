#include "platform/permission_policy.h"

#include <string>

namespace tidora::shell::platform {

bool grants_notifications(bool app_window, std::string_view page_address, std::string_view origin) {
  return app_window && page_address.starts_with(std::string(origin) + "/");
}

}  // namespace tidora::shell::platform
