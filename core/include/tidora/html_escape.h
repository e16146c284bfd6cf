// html_escape: text made safe inside HTML elements and quoted attributes, for the pages and files
// the service and the sandbox write (sign-in result pages, the HTML export, consent pages). A pure
// function; any thread.
#pragma once

#include <string>

namespace tidora {

// `text` with &, <, >, " and ' replaced by their character references; other bytes (UTF-8
// included) as they are.
inline std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tidora
