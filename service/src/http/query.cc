/*
 * Reads numbers and texts out of a request and reports bad ones as errors the handlers can return
 * unchanged. The number readers differ in strictness: one clamps to a range, one takes digits
 * only, and one accepts any 64-bit value. They share a care for overflow, each checking before it
 * converts or narrows.
 */
#include "http/query.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tidora::service::http {

Result<int> int_param(const ApiRequest& req, const std::string& name, int fallback, int min, int max) {
  if (!req.has_param(name)) return fallback;
  std::string text = req.param(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // At most 12 characters keeps the value well inside `long long`; "1e3" is refused because
  // parsing stops at the "e".
  if (*end != '\0' || text.size() > 12) {
    return bad_input("`" + name + "` must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\".");
  }
  // Clamping must precede the cast: 999999999999 does not fit an `int`, but the clamped value
  // does.
  if (v < min) v = min;
  if (v > max) v = max;
  return static_cast<int>(v);
}

Result<std::int64_t> path_number(const ApiRequest& req, size_t index, const Status& otherwise) {
  const std::string text = req.match(index);
  // Eighteen digits stay below the 64-bit limit, so `stoll` cannot throw. Signs are refused by the
  // digit loop.
  if (text.empty() || text.size() > 18) return otherwise;
  for (char c : text) {
    if (c < '0' || c > '9') return otherwise;
  }
  return static_cast<std::int64_t>(std::stoll(text));
}

Result<std::int64_t> required_whole_param(const ApiRequest& req, const std::string& name) {
  const std::string text = req.param(name);
  char* end = nullptr;
  // `strtoll` sets `errno` on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Empty text needs its own test, because parsing it also ends at the terminator. Negative
  // numbers pass, so range checks are left to the caller.
  if (text.empty() || *end != '\0' || errno == ERANGE) {
    return bad_input("`" + name + "` must be given as a whole number in the address.");
  }
  return static_cast<std::int64_t>(v);
}

// A body that is not an object has no members to find, so it is reported as missing the name.
Result<std::string> text_member(const ApiRequest& req, const std::string& name) {
  auto it = req.body.find(name);
  if (it == req.body.end()) return bad_input("The request is missing `" + name + "`.");
  if (!it->is_string()) return bad_input("`" + name + "` must be a text.");
  return it->get<std::string>();
}

Result<std::pair<std::string, std::string>> text_members(const ApiRequest& req, const std::string& first,
                                                         const std::string& second) {
  auto a = text_member(req, first);
  if (!a.is_ok()) return a.status();
  auto b = text_member(req, second);
  if (!b.is_ok()) return b.status();
  return std::pair{std::move(*a), std::move(*b)};
}

}  // namespace tidora::service::http
