/*
 * Bounds JSON nesting with a scan that runs before the parser: parse_bounded parses only text that
 * passes it, and parse_stored turns a discarded result into null.
 */
#include "core/json_depth.h"

#include <cstring>

namespace tidora::service {

bool json_depth_within(std::string_view text, int limit) {
  const char* p = text.data();
  const char* end = p + text.size();
  int depth = 0;
  while (p < end) {
    char c = *p;
    if (c == '"') {
      // To the closing quote: jump from quote to quote, an odd run of backslashes escapes one.
      const char* at = p + 1;
      for (;;) {
        const void* hit = std::memchr(at, '"', static_cast<size_t>(end - at));
        if (!hit) return true;  // not JSON; the parser says so
        const char* quote = static_cast<const char*>(hit);
        // One backslash before a quote escapes it, so the search goes on; two are an escaped
        // backslash, so the quote closes the string.
        size_t slashes = 0;
        while (quote - slashes > p + 1 && quote[-1 - static_cast<std::ptrdiff_t>(slashes)] == '\\') ++slashes;
        at = quote + 1;
        if (slashes % 2 == 0) break;
      }
      p = at;
      continue;
    }
    if (c == '{' || c == '[') {
      // With a limit of 2, [[1]] passes and [[[1]]] fails at its third bracket.
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
    ++p;
  }
  return true;
}

nlohmann::json parse_bounded(std::string_view text, int limit) {
  if (!json_depth_within(text, limit)) return nlohmann::json(nlohmann::json::value_t::discarded);
  // The final false turns exceptions off, so bad text gives a discarded value.
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

nlohmann::json parse_stored(std::string_view text, int limit) {
  auto value = parse_bounded(text, limit);
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

}  // namespace tidora::service
