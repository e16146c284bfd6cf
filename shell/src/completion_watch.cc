/*
 * Tests an address against the watch's prefixes and, on a match, joins the provider and the
 * outcome into one payload; the outcome is worked out only after a prefix has matched.
 */
#include "completion_watch.h"

namespace tidora::shell {

bool matches_completion(std::string_view address, const std::vector<std::string>& prefixes) {
  for (const auto& prefix : prefixes) {
    if (address.starts_with(prefix)) return true;
  }
  return false;
}

std::string completion_status(std::string_view address) {
  return address.find("result=connected") != std::string_view::npos ? "connected" : "error";
}

std::optional<std::string> completion_payload(const CompletionWatch& watch, std::string_view address) {
  // An empty prefix list matches nothing, so such a watch never yields a payload.
  if (!matches_completion(address, watch.prefixes)) return std::nullopt;
  return watch.provider + ":" + completion_status(address);
}

}  // namespace tidora::shell
