/*
 * Lowers A-Z by plain byte arithmetic, whatever the locale is set to.
 */
#include "core/ascii_case.h"

namespace tidora::service {

std::string lower_ascii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace tidora::service
