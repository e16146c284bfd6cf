// UTF-8 checks for text that arrives from outside (paths, queries, headers, replacement texts):
// JSON answers can only carry valid UTF-8, and Reddit counts its limits in characters. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tidora::service {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view text);
// `text` with each byte that starts no well-formed character replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);
// The number of characters (code points) in well-formed UTF-8 `text`.
std::size_t utf8_length(std::string_view text);

}  // namespace tidora::service
