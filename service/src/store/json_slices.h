// JSON slices: the raw text of the members of an object and the elements of an array, found by
// scanning the structure without building values. Used where a large body is checked piece by
// piece (in parallel) and stored as it was sent. The scanner checks only the structure around the
// slices; every slice must still be parsed by a real JSON parser before it is trusted. Pure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/status.h"

namespace tidora::service::store {

struct Slice {
  size_t begin = 0;
  size_t end = 0;  // one past the last character
  std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
};

// The members of the object that is all of `text` (surrounding whitespace allowed), in order, with
// decoded keys. Fails when the text is not shaped as one object.
Result<std::vector<std::pair<std::string, Slice>>> object_members(std::string_view text, Slice whole);
// The elements of the array at `array`. Fails when it is not shaped as an array.
Result<std::vector<Slice>> array_elements(std::string_view text, Slice array);

}  // namespace tidora::service::store
