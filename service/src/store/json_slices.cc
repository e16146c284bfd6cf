#include "store/json_slices.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace tidora::service::store {
namespace {

constexpr size_t kBad = std::string_view::npos;

Status malformed() { return bad_input("The request body is not valid JSON."); }

size_t skip_ws(std::string_view s, size_t i, size_t end) {
  while (i < end && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// From the opening quote at `i` to one past the closing one. Jumps from quote to quote (memchr is
// fast over long texts) and counts the backslashes before each: an odd count escapes it.
size_t skip_string(std::string_view s, size_t i, size_t end) {
  const char* base = s.data();
  for (size_t at = i + 1; at < end;) {
    const void* hit = std::memchr(base + at, '"', end - at);
    if (!hit) return kBad;
    size_t quote = static_cast<size_t>(static_cast<const char*>(hit) - base);
    // The count stops at the opening quote. In `"a\""` the middle quote has one backslash before
    // it and is skipped; in `"a\\"` the two backslashes escape each other, so the quote closes the
    // text.
    size_t slashes = 0;
    while (quote - slashes > i + 1 && base[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote + 1;
    at = quote + 1;
  }
  return kBad;
}

// One value from `i` (no leading whitespace); the index after it, or kBad.
size_t skip_value(std::string_view s, size_t i, size_t end) {
  if (i >= end) return kBad;
  char c = s[i];
  if (c == '"') return skip_string(s, i, end);
  if (c == '{' || c == '[') {
    // One counter serves both kinds of bracket, so `[1}` passes as a slice here and is left for
    // the parser to refuse.
    int depth = 0;
    while (i < end) {
      c = s[i];
      if (c == '"') {
        // Texts are jumped over whole, otherwise a bracket inside one would change the depth.
        i = skip_string(s, i, end);
        if (i == kBad) return kBad;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++i;
      if (depth == 0) return i;
    }
    return kBad;
  }
  size_t start = i;
  while (i < end && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' && s[i] != '\n' &&
         s[i] != '\r') {
    ++i;
  }
  // Nothing consumed means a delimiter stands where a value belongs, as in `{"a":,}` or after the
  // last comma of `[1,]`.
  return i == start ? kBad : i;
}

}  // namespace

Result<std::vector<std::pair<std::string, Slice>>> object_members(std::string_view s, Slice whole) {
  size_t i = skip_ws(s, whole.begin, whole.end);
  if (i >= whole.end || s[i] != '{') return malformed();
  std::vector<std::pair<std::string, Slice>> out;
  i = skip_ws(s, i + 1, whole.end);
  if (i < whole.end && s[i] == '}') {
    if (skip_ws(s, i + 1, whole.end) != whole.end) return malformed();
    return out;
  }
  for (;;) {
    if (i >= whole.end || s[i] != '"') return malformed();
    size_t key_end = skip_string(s, i, whole.end);
    if (key_end == kBad) return malformed();
    // Decoded by the parser even when plain, so a name that is not UTF-8 (or holds a raw control
    // character) is refused like any other text that is not JSON.
    auto decoded = nlohmann::json::parse(s.substr(i, key_end - i), nullptr, false);
    if (!decoded.is_string()) return malformed();
    std::string key = decoded.get<std::string>();
    i = skip_ws(s, key_end, whole.end);
    if (i >= whole.end || s[i] != ':') return malformed();
    i = skip_ws(s, i + 1, whole.end);
    size_t value_end = skip_value(s, i, whole.end);
    if (value_end == kBad) return malformed();
    out.emplace_back(std::move(key), Slice{i, value_end});
    i = skip_ws(s, value_end, whole.end);
    if (i < whole.end && s[i] == ',') {
      i = skip_ws(s, i + 1, whole.end);
      continue;
    }
    if (i < whole.end && s[i] == '}') break;
    return malformed();
  }
  if (skip_ws(s, i + 1, whole.end) != whole.end) return malformed();
  return out;
}

Result<std::vector<Slice>> array_elements(std::string_view s, Slice array) {
  size_t i = skip_ws(s, array.begin, array.end);
  if (i >= array.end || s[i] != '[') return malformed();
  std::vector<Slice> out;
  i = skip_ws(s, i + 1, array.end);
  if (i < array.end && s[i] == ']') return out;
  for (;;) {
    size_t value_end = skip_value(s, i, array.end);
    if (value_end == kBad) return malformed();
    out.push_back(Slice{i, value_end});
    i = skip_ws(s, value_end, array.end);
    if (i < array.end && s[i] == ',') {
      i = skip_ws(s, i + 1, array.end);
      continue;
    }
    // The closing bracket must be the last thing in the slice apart from whitespace.
    if (i < array.end && s[i] == ']' && skip_ws(s, i + 1, array.end) == array.end) return out;
    return malformed();
  }
}

}  // namespace tidora::service::store
