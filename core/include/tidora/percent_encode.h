// percent_encode: text made safe as one value of a URL query or of a form body, for the requests
// the service sends and the addresses the sandbox redirects to. A pure function; any thread.
#pragma once

#include <cctype>
#include <string>

namespace tidora {

// `text` with every byte but the unreserved ones (letters, digits, - _ . ~) written as %XX.
inline std::string percent_encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace tidora
