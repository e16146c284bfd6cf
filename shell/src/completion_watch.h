// The completion watch of a sign-in window: for each address the window is about to navigate to,
// decide whether the sign-in is over and with which outcome. Pure; it holds only its own copies, so
// the UI thread calls it without locking.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::shell {

inline constexpr std::string_view kAuthCompleteEvent = "tidora://auth-complete";

struct CompletionWatch {
  std::vector<std::string> prefixes;  // in the order given
  std::string provider;
  std::string label;  // the sign-in window's label
};

// Whether ADDRESS begins with one of PREFIXES, byte for byte (an empty prefix matches everything).
bool matches_completion(std::string_view address, const std::vector<std::string>& prefixes);

// "connected" when ADDRESS contains "result=connected" anywhere, else "error".
std::string completion_status(std::string_view address);

// For a completion address, the event payload text PROVIDER:STATUS ("reddit:connected"); nothing
// for an address that is not a completion (the navigation then goes ahead).
std::optional<std::string> completion_payload(const CompletionWatch& watch, std::string_view address);

}  // namespace tidora::shell
