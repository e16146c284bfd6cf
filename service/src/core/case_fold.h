// Comparing names as a person reads them: "Ärger" and "ärger", "STRASSE" and "straße", or an "é"
// typed as one character and as "e" plus an accent are the same name. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace tidora::service {

// `text` (UTF-8) under Unicode's NFKC case folding: equal results mean names a person cannot tell
// apart by letter case or by how a character was composed. Text that is not valid UTF-8 is
// answered unchanged (it then only equals itself).
std::string folded_for_comparison(std::string_view text);

}  // namespace tidora::service
