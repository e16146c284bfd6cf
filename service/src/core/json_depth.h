// JSON read with its nesting bounded: no object or array deeper than a few hundred levels is ever
// built, so nothing that reads, answers or stores a value recurses without end over text that a
// request (or a row stored before the bound) brings. Pure; thread-safe.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tidora::service {

// Deeper than any value Tidora writes or Reddit sends (a job, an item, a saved copy: a dozen levels
// at most), far below what would exhaust a thread's stack.
inline constexpr int kMaxJsonDepth = 256;

// True when no object or array in `text` lies more than `limit` levels deep. One pass over the
// text without building anything (strings skipped), so it is cheap even for a 64 MB body; it says
// nothing of whether the text is JSON.
bool json_depth_within(std::string_view text, int limit = kMaxJsonDepth);

// `text` parsed when it is JSON nested at most `limit` deep; a discarded value otherwise (test
// with is_discarded()). Never throws.
nlohmann::json parse_bounded(std::string_view text, int limit = kMaxJsonDepth);

// A value stored earlier, read back for an answer: null when the text is not JSON or nests deeper
// than `limit` (a row written before the bound), so an answer never carries a value it cannot write.
nlohmann::json parse_stored(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace tidora::service
