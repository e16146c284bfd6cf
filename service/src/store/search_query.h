// The words a person types into the saved-copy search, as an FTS5 query: every word must appear,
// each as the start of a word of the copy (so results narrow as they type, from the index, over any
// number of copies, accents and letter case aside). Letters and digits make words; punctuation only
// separates them, so "%" or "*" holds no word. Anything FTS5 would read as its own syntax (quotes,
// operators, column filters) is taken as plain text. The screen's pages and the export both use it.
// Pure.
#pragma once

#include <string>

namespace tidora::service::store {

// The FTS5 MATCH expression for `typed`; empty when it holds no word to look for.
std::string search_expression(const std::string& typed);

}  // namespace tidora::service::store
