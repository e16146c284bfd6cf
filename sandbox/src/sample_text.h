// The texts of the sample history: bodies from one word to several thousand characters (English,
// with German and Japanese where the subreddit speaks them, Unicode and Markdown mixed in) and post
// titles. Deterministic: the same generator state gives the same text and leaves the generator in
// the same state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sample_random.h"

namespace tidora::sandbox {

// A body of at most `max_len` bytes (never ending in half a UTF-8 sequence) in language `lang`
// ("en", "de" or "ja").
std::string sample_body(Random& r, std::string_view lang, std::size_t max_len);
// A one-sentence title of at most 120 bytes in language `lang`.
std::string sample_title(Random& r, std::string_view lang);

}  // namespace tidora::sandbox
