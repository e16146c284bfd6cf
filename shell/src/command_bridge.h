// The shell's side of the command bridge: which command names it registers and the typed check of
// each command's arguments, made before the command runs. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth_window.h"
#include "run_activity.h"
#include "tidora/status.h"

namespace tidora::shell {

inline constexpr std::string_view kSetRunActivity = "set_run_activity";
// Asks why the local API service is down for good: answers {"error", "wayOut", "log"} once its
// restarts are spent, null while it runs or restarts. Takes no arguments.
inline constexpr std::string_view kServiceFailure = "service_failure";

// Ends a start with no window once its page has run what was due: closes the app window while it
// is still hidden, and does nothing once the person has shown it. Takes no arguments.
inline constexpr std::string_view kEndBackground = "end_background";

// The commands the page may call, one per name.
enum class Command { open_embedded_authenticator, set_run_activity, service_failure, end_background };

// The command NAME names, byte for byte, or nothing for a name the shell does not register.
std::optional<Command> registered_command(std::string_view name);
inline bool is_registered_command(std::string_view name) { return registered_command(name).has_value(); }

// The arguments of open_embedded_authenticator as a request, or the bridge's refusal naming the
// first missing or mistyped argument (`provider`, `url`, `title`: strings; `completionPrefixes`:
// a list of strings). Members it does not know are ignored.
Result<AuthRequest> auth_request_from_args(const nlohmann::json& args);

// The arguments of set_run_activity: `state`, "working" (a live run is changing content) or
// "idle" (no run, or one that finished, paused or waits for the person). Anything else is refused.
Result<RunActivity> run_activity_from_args(const nlohmann::json& args);

}  // namespace tidora::shell
