/*
 * Turns the page's JSON text into a command name and arguments, or a bad_input refusal, and words
 * the refusal for an unknown command.
 */
#include "platform/bridge_message.h"

namespace tidora::shell::platform {

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // meets the refusal below.
  const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return bad_input("Invalid command call: expected an object");
  const auto name = message.find("name");
  if (name == message.end() || !name->is_string()) {
    return bad_input("Invalid command call: the command name must be a string");
  }
  BridgeMessage call{name->get<std::string>(), nlohmann::json::object()};
  // Missing or null args leave the empty object set above.
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    call.args = *args;
  }
  return call;
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace tidora::shell::platform
