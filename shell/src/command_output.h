// Running the system's small tools (lsof, ps, kill) as child processes and waiting for them. Each
// call blocks its thread until the program has ended; nothing is shared, so any thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::shell {

// Runs PROGRAM with ARGS (in order; PROGRAM is also the first word), standard input from the null
// device, and waits for it. Gives its standard output decoded as UTF-8 (each invalid sequence
// replaced by U+FFFD, not trimmed), or nothing when it cannot start or does not exit with status 0
// (ending through a signal is a failure too). Standard error is dropped.
std::optional<std::string> command_output(const std::string& program, const std::vector<std::string>& args);

// Runs PROGRAM with ARGS on the shell's own standard streams and waits for it. Gives its exit
// code, or nothing when it cannot start or ends through a signal.
std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args);

// BYTES as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace tidora::shell
