/*
 * Turns what the page sends into typed values before a command runs. A name is first looked up in
 * a fixed table; the caller then passes the JSON arguments to the parser for that command, which
 * gives a filled value or a refusal naming the first bad key. Nothing is kept between calls.
 */
#include "command_bridge.h"

#include <string>

namespace tidora::shell {

namespace {

struct NamedCommand {
  std::string_view name;
  Command command;
};

// A command missing from this table counts as unregistered, even when the enum has it.
constexpr NamedCommand kCommands[] = {
    {kOpenEmbeddedAuthenticator, Command::open_embedded_authenticator},
    {kSetRunActivity, Command::set_run_activity},
    {kServiceFailure, Command::service_failure},
    {kEndBackground, Command::end_background},
};

Status invalid_argument(std::string_view command, std::string_view key, std::string_view problem) {
  return bad_input("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                   "`: " + std::string(problem));
}

// Separate from invalid_argument because without an object there is no key to blame.
Status not_an_object(std::string_view command) {
  return bad_input("invalid args for command `" + std::string(command) + "`: expected an object of named arguments");
}

}  // namespace

std::optional<Command> registered_command(std::string_view name) {
  for (const auto& entry : kCommands) {
    if (entry.name == name) return entry.command;
  }
  return std::nullopt;
}

Result<AuthRequest> auth_request_from_args(const nlohmann::json& args) {
  constexpr std::string_view command = kOpenEmbeddedAuthenticator;
  if (!args.is_object()) return not_an_object(command);
  AuthRequest request;
  // The order here decides which key is reported when several are wrong: provider, then url, then
  // title, and completionPrefixes last.
  const std::pair<const char*, std::string*> strings[] = {
      {"provider", &request.provider}, {"url", &request.url}, {"title", &request.title}};
  for (const auto& [key, target] : strings) {
    const auto at = args.find(key);
    if (at == args.end()) return invalid_argument(command, key, std::string("missing required key ") + key);
    // A key that is present but null ends here, as a wrong type and not as a missing key.
    if (!at->is_string()) return invalid_argument(command, key, "expected a string");
    *target = at->get<std::string>();
  }
  const auto prefixes = args.find("completionPrefixes");
  if (prefixes == args.end()) {
    return invalid_argument(command, "completionPrefixes", "missing required key completionPrefixes");
  }
  if (!prefixes->is_array()) return invalid_argument(command, "completionPrefixes", "expected a list of strings");
  // An empty list passes. One member that is not a string refuses the whole call, and the partly
  // filled request is dropped.
  for (const auto& prefix : *prefixes) {
    if (!prefix.is_string()) return invalid_argument(command, "completionPrefixes", "expected a list of strings");
    request.completion_prefixes.push_back(prefix.get<std::string>());
  }
  return request;
}

Result<RunActivity> run_activity_from_args(const nlohmann::json& args) {
  constexpr std::string_view command = kSetRunActivity;
  if (!args.is_object()) return not_an_object(command);
  const auto state = args.find("state");
  if (state == args.end()) return invalid_argument(command, "state", "missing required key state");
  if (state->is_string() && *state == "working") return RunActivity::working;
  if (state->is_string() && *state == "idle") return RunActivity::idle;
  // Wrong types and unknown words share this answer, so true and "paused" read the same to the
  // page.
  return invalid_argument(command, "state", "expected \"working\" or \"idle\"");
}

}  // namespace tidora::shell
