// Stopping a local API service left over from an earlier run: at start the shell asks lsof who
// listens on the service's TCP port, and asks each of those processes to end when its command line
// shows it to be Tidora's service; any other program on the port is left alone, and so is a
// service whose parent is a running Tidora shell (another copy of Tidora that is still open).
// Blocks the calling thread (the main thread, during setup) for as long as the probes take.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidora::shell {

// The system tools and the probe schedule. Tests shorten nothing but may point at other ports.
struct StaleListenerTools {
  std::string lsof = "/usr/bin/lsof";
  std::string ps = "/bin/ps";
  std::string kill = "/bin/kill";
  int probes = 20;
  std::chrono::milliseconds pause{100};
};

// The lsof arguments that list the processes listening on PORT: terse, TCP, LISTEN, no look-ups.
std::vector<std::string> lsof_listener_args(int port);

// LSOF_OUTPUT split at line feeds (a CR before the LF belongs to the break; a last line without
// LF counts), each line trimmed of Unicode white space; empty lines are kept out.
std::vector<std::string> listener_lines(std::string_view lsof_output);

// Whether a ps command line belongs to Tidora's service: it names the runtime "tidora-node", or
// both "server/index.mjs" and "tidora-api". Case-sensitive substrings.
bool is_tidora_api_command_line(std::string_view command_line);

// Whether a ps command line is a Tidora shell's: its program (the first word; ps does not quote a
// path with spaces, so such a path is not recognised) is named "tidora" or "tidora_test_shell".
bool is_tidora_shell_command_line(std::string_view command_line);

// What the clean-up left running because a running Tidora owns it.
struct StaleListenerReport {
  std::optional<std::string> owner_pid;  // the shell that owns the service on the port
};

// Stops every Tidora service listening on PORT (never this process, never one whose parent is a
// running Tidora shell): a request to end (TERM), up to TOOLS.probes probes TOOLS.pause apart while
// it still exists, then the kill signal. Never fails; a tool that is missing or fails only ends the
// handling of that one process.
StaleListenerReport clear_stale_api_listeners(int port, const StaleListenerTools& tools = {});

}  // namespace tidora::shell
