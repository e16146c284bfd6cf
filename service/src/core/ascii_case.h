// Letter case in ASCII, for names that compare without it: Reddit's account names, HTTP's header,
// host and media-type names, file names in a data export. (Names a person reads, in any script,
// are compared by folded_for_comparison in case_fold.h.) Pure; safe on any thread.
#pragma once

#include <string>

namespace tidora::service {

// `text` with A-Z made a-z; every other byte as it is.
std::string lower_ascii(std::string text);

// The form of a Reddit account name that the history keeps and compares: Reddit's names are
// ASCII, and "Alice" and "alice" are one account.
inline std::string account_key(std::string name) { return lower_ascii(std::move(name)); }

}  // namespace tidora::service
