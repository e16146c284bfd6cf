// The app's own scheme on a web context: every request is answered by SERVE with its status, its
// type (also as a Content-Type header, which is all fetch() sees) and its body. The scheme is
// secure and CORS-enabled, never local (that would refuse the bundle's module scripts).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/app_definition.h"

namespace tidora::shell::platform {

using SchemeServer = std::function<SchemeResponse(const std::string& path)>;

// Registers SCHEME on CONTEXT before any view of it loads. SERVE must outlive the context.
void register_bundle_scheme(WebKitWebContext* context, const std::string& scheme, const SchemeServer& serve);

}  // namespace tidora::shell::platform
