#include "store/run_record_element.h"

namespace tidora::service::store {
namespace {

using nlohmann::json;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `at`, or -1.
int code_unit(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int unit = 0;
  for (size_t k = 0; k < 4; ++k) {
    int digit = hex_value(s[at + k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void append_utf8(std::string* out, unsigned point) {
  if (point < 0x80) {
    out->push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (point >> 6)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at` (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
size_t utf8_length(std::string_view s, size_t at) {
  auto byte = [&](size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
  auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
  unsigned lead = byte(0);
  if (in(lead, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
  // The allowed range of the second byte narrows for some leads; the rest are 80..BF.
  unsigned low = 0x80, high = 0xBF;
  size_t length = 0;
  if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!in(byte(1), low, high)) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!in(byte(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

bool literal_at(std::string_view s, size_t* at, std::string_view word) {
  if (s.substr(*at, word.size()) != word) return false;
  *at += word.size();
  return true;
}

}  // namespace

ElementReader::ElementReader(std::vector<std::string> wanted) {
  for (auto& path : wanted) {
    auto dot = path.find('.');
    Wanted w{path, path.substr(0, dot), dot == std::string::npos ? std::string() : path.substr(dot + 1)};
    wanted_.push_back(std::move(w));
  }
  fields_.resize(wanted_.size());
}

const ElementReader::Field* ElementReader::find(std::string_view path) const {
  for (size_t k = 0; k < wanted_.size(); ++k) {
    if (wanted_[k].path == path) {
      return fields_[k].type == json::value_t::discarded ? nullptr : &fields_[k];
    }
  }
  return nullptr;
}

// The string at `*at` (its opening quote), checked; its decoded text is appended to `decoded`
// unless that is null. Moves `*at` past the closing quote.
bool ElementReader::string_at(std::string_view s, size_t* at, std::string* decoded) {
  size_t i = *at + 1, n = s.size(), run = i;
  for (;;) {
    if (i >= n) return false;
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') break;
    if (c < 0x20) return false;
    if (c < 0x80 && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      size_t length = utf8_length(s, i);
      if (length == 0) return false;
      i += length;
      continue;
    }
    // An escape.
    if (decoded) decoded->append(s.substr(run, i - run));
    if (i + 1 >= n) return false;
    char e = s[i + 1];
    i += 2;
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        int unit = code_unit(s, i);
        if (unit < 0) return false;
        i += 4;
        unsigned point = static_cast<unsigned>(unit);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low one.
          if (i + 1 >= n || s[i] != '\\' || s[i + 1] != 'u') return false;
          int second = code_unit(s, i + 2);
          if (second < 0xDC00 || second > 0xDFFF) return false;
          i += 6;
          point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<unsigned>(second) - 0xDC00);
        }
        if (decoded) append_utf8(decoded, point);
        run = i;
        continue;
      }
      default: return false;
    }
    if (decoded) decoded->push_back(plain);
    run = i;
  }
  if (decoded) decoded->append(s.substr(run, i - run));
  *at = i + 1;
  return true;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? at `*at`.
bool ElementReader::number_at(std::string_view s, size_t* at) const {
  size_t i = *at, n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !is_digit(s[i])) return false;
  if (s[i] == '0') {
    ++i;
  } else {
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !is_digit(s[i])) return false;
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !is_digit(s[i])) return false;
    while (i < n && is_digit(s[i])) ++i;
  }
  *at = i;
  return true;
}

bool ElementReader::read(std::string_view s) {
  for (auto& field : fields_) field = Field{};
  stack_.clear();
  root_ = json::value_t::discarded;
  size_t i = 0, n = s.size();
  auto skip_ws = [&] {
    while (i < n && is_ws(s[i])) ++i;
  };
  // The wanted path a value starting now sits at, or -1; the members of a new value at a wanted
  // path's first key are forgotten, so a repeated key counts as its last value.
  auto target = [&]() -> int {
    size_t depth = stack_.size();
    if (depth == 0 || depth > 2 || !stack_[0].object || (depth == 2 && !stack_[1].object)) return -1;
    int found = -1;
    for (size_t k = 0; k < wanted_.size(); ++k) {
      const Wanted& w = wanted_[k];
      if (w.first != stack_[0].key) continue;
      if (depth == 1 && !w.second.empty()) {
        fields_[k] = Field{};
      } else if ((depth == 1 && w.second.empty()) || (depth == 2 && w.second == stack_[1].key)) {
        found = static_cast<int>(k);
      }
    }
    return found;
  };
  // Reads a key and its colon at `i`; keys of the first two levels are decoded for the paths.
  auto key = [&]() -> bool {
    skip_ws();
    if (i >= n || s[i] != '"') return false;
    Level& top = stack_.back();
    top.key.clear();
    if (!string_at(s, &i, stack_.size() <= 2 ? &top.key : nullptr)) return false;
    skip_ws();
    if (i >= n || s[i] != ':') return false;
    ++i;
    return true;
  };

  for (;;) {
    // A value at `i`.
    skip_ws();
    if (i >= n) return false;
    int at = target();
    Field* field = at >= 0 ? &fields_[static_cast<size_t>(at)] : nullptr;
    if (field) field->text.clear();
    char c = s[i];
    json::value_t type;
    bool opened = false;
    if (c == '{' || c == '[') {
      type = c == '{' ? json::value_t::object : json::value_t::array;
      stack_.push_back(Level{c == '{', {}});
      ++i;
      opened = true;
    } else if (c == '"') {
      type = json::value_t::string;
      if (!string_at(s, &i, field ? &field->text : nullptr)) return false;
    } else if (c == 't' || c == 'f') {
      type = json::value_t::boolean;
      if (!literal_at(s, &i, c == 't' ? "true" : "false")) return false;
    } else if (c == 'n') {
      type = json::value_t::null;
      if (!literal_at(s, &i, "null")) return false;
    } else {
      type = json::value_t::number_integer;
      if (!number_at(s, &i)) return false;
    }
    if (stack_.size() == (opened ? 1u : 0u)) root_ = type;
    if (field) field->type = type;
    if (opened) {
      skip_ws();
      Level& top = stack_.back();
      if (i < n && s[i] == (top.object ? '}' : ']')) {
        ++i;
        stack_.pop_back();
      } else {
        if (top.object && !key()) return false;
        continue;
      }
    }
    // After a value: close what ends here, then a comma leads to the next value.
    for (;;) {
      skip_ws();
      if (stack_.empty()) return i == n;
      if (i >= n) return false;
      Level& top = stack_.back();
      if (s[i] == ',') {
        ++i;
        if (top.object && !key()) return false;
        break;
      }
      if (s[i] != (top.object ? '}' : ']')) return false;
      ++i;
      stack_.pop_back();
    }
  }
}

}  // namespace tidora::service::store
