#include "command_bridge.h"

#include <string>

namespace tidora::shell {

namespace {

Status invalid_argument(std::string_view key, std::string_view problem) {
  return bad_input("invalid args `" + std::string(key) + "` for command `" + std::string(kOpenEmbeddedAuthenticator) +
                   "`: " + std::string(problem));
}

}  // namespace

bool is_registered_command(std::string_view name) {
  return name == kOpenEmbeddedAuthenticator || name == kServiceFailure;
}

Result<AuthRequest> auth_request_from_args(const nlohmann::json& args) {
  if (!args.is_object()) {
    return bad_input("invalid args for command `" + std::string(kOpenEmbeddedAuthenticator) +
                     "`: expected an object of named arguments");
  }
  AuthRequest request;
  const std::pair<const char*, std::string*> strings[] = {
      {"provider", &request.provider}, {"url", &request.url}, {"title", &request.title}};
  for (const auto& [key, target] : strings) {
    const auto at = args.find(key);
    if (at == args.end()) return invalid_argument(key, std::string("missing required key ") + key);
    if (!at->is_string()) return invalid_argument(key, "expected a string");
    *target = at->get<std::string>();
  }
  const auto prefixes = args.find("completionPrefixes");
  if (prefixes == args.end()) {
    return invalid_argument("completionPrefixes", "missing required key completionPrefixes");
  }
  if (!prefixes->is_array()) return invalid_argument("completionPrefixes", "expected a list of strings");
  for (const auto& prefix : *prefixes) {
    if (!prefix.is_string()) return invalid_argument("completionPrefixes", "expected a list of strings");
    request.completion_prefixes.push_back(prefix.get<std::string>());
  }
  return request;
}

}  // namespace tidora::shell
