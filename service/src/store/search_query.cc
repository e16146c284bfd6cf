#include "store/search_query.h"

#include <cctype>
#include <vector>

namespace tidora::service::store {

std::string search_expression(const std::string& typed) {
  // Letters, digits and every non-ASCII character make words (as the index's tokenizer reads
  // them); ASCII punctuation and spaces only separate them.
  std::vector<std::string> words;
  std::string word;
  for (char ch : typed) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || std::isalnum(c)) {
      word += ch;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += '"' + w + "\"*";  // a word holds no quote, so the phrase needs no escaping
  }
  return out;
}

}  // namespace tidora::service::store
