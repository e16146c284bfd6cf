// The command bridge's wire form: the page sends one JSON text {"name": "...", "args": {...}} and
// gets back JSON null or one message string. Parsing and the bridge's own refusals live here so
// every backend answers alike. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tidora/status.h"

namespace tidora::shell::platform {

struct BridgeMessage {
  std::string name;
  nlohmann::json args;  // an object; {} when the page sent none
};

// The call in TEXT, or the bridge's refusal of a text that is not such a call.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The bridge's refusal of a command that no one registered: "Command NAME not found".
std::string command_not_found(std::string_view name);

}  // namespace tidora::shell::platform
