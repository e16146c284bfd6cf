// Standard base64 (RFC 4648, with padding) to bytes, for the slices the page sends in JSON.
#pragma once

#include <optional>
#include <string>

namespace tidora::service::inventory {

// The bytes, or nothing when `text` is not valid base64.
std::optional<std::string> base64_decode(const std::string& text);

}  // namespace tidora::service::inventory
