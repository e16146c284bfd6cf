// Reading one element of a recorded run's lists (an item, a saved copy, a log entry): a strict
// check that its text is one JSON value, in the same pass noting the members the record needs. It
// builds no values and copies only the noted texts, so a 10,000-item run is checked in a fraction of
// the time a general parser takes. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidora::service::store {

class ElementReader {
 public:
  struct Field {
    nlohmann::json::value_t type = nlohmann::json::value_t::discarded;
    std::string text;  // a string's decoded text
  };

  // Members to note, as paths of at most two object keys: "id", "item.id".
  explicit ElementReader(std::vector<std::string> wanted);

  // Whether `text` is exactly one JSON value as RFC 8259 defines it (strings of valid UTF-8 with
  // control characters escaped, escapes and surrogate pairs well formed, no trailing text). Notes
  // each wanted member that sits in objects only; a repeated key counts as its last value.
  bool read(std::string_view text);
  nlohmann::json::value_t root() const { return root_; }
  // The noted member at the wanted path, or nullptr when the element has none there.
  const Field* find(std::string_view path) const;

 private:
  struct Wanted {
    std::string path, first, second;
  };
  struct Level {
    bool object;
    std::string key;  // in an object of the first two levels: the key of the member being read
  };
  bool string_at(std::string_view text, size_t* at, std::string* decoded);
  bool number_at(std::string_view text, size_t* at) const;
  void note(nlohmann::json::value_t type, std::string* text);

  std::vector<Wanted> wanted_;
  std::vector<Field> fields_;
  std::vector<Level> stack_;
  nlohmann::json::value_t root_ = nlohmann::json::value_t::discarded;
};

}  // namespace tidora::service::store
