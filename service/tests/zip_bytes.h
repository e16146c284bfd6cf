// ZIP archives made and read in memory for the import's tests: entries of any bytes (names too),
// optionally marked encrypted, and the entries of an archive the sandbox sent.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tidora::service::testing {

// A ZIP of `entries` (name, bytes), deflated; `encrypted` sets every entry's encryption flag, as a
// ZIP with a password has.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& entries, bool encrypted = false);

// Every entry of the ZIP `bytes`, by name.
std::map<std::string, std::string> unzip_bytes(const std::string& bytes);

}  // namespace tidora::service::testing
