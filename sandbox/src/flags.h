// The reddit-sandbox program's command line: one flag per option, "--name VALUE" or
// "--name=VALUE".
#pragma once

#include <string>
#include <vector>

#include "sandbox.h"

namespace tidora::sandbox {

struct FlagsResult {
  Options options;
  bool help = false;
  std::string error;  // "" when the command line is good
};

FlagsResult parse_flags(const std::vector<std::string>& args);

// The --help text.
std::string usage();

}  // namespace tidora::sandbox
