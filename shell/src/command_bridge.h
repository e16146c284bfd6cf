// The shell's side of the command bridge: which command names it registers (two) and the
// typed check of that command's arguments, made before the command runs. Pure; any thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "auth_window.h"
#include "tidora/status.h"

namespace tidora::shell {

// Asks why the local API service is down for good: answers {"error", "wayOut", "log"} once its
// restarts are spent, null while it runs or restarts. Takes no arguments.
inline constexpr std::string_view kServiceFailure = "service_failure";

// Whether NAME is a command the shell registers: "open_embedded_authenticator" or
// "service_failure", byte for byte.
bool is_registered_command(std::string_view name);

// The arguments of open_embedded_authenticator as a request, or the bridge's refusal naming the
// first missing or mistyped argument (`provider`, `url`, `title`: strings; `completionPrefixes`:
// a list of strings). Members it does not know are ignored.
Result<AuthRequest> auth_request_from_args(const nlohmann::json& args);

}  // namespace tidora::shell
