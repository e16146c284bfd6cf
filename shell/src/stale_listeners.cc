/*
 * Frees a port from leftover API services by running the external programs named in
 * StaleListenerTools. The listeners' process ids come first, then each one's command line decides
 * whether it is the service, and its parent decides whether it is stopped or reported as owned.
 * Stopping waits on the calling thread, one listener after another.
 */
#include "stale_listeners.h"

#include <unistd.h>

#include <thread>

#include "command_output.h"

namespace tidora::shell {

namespace {

// Length of the UTF-8 white-space code point that starts (or, with `from_end`, ends) TEXT, or 0.
size_t white_space_at(std::string_view text, bool from_end) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (text.empty()) return 0;
  const char c = from_end ? text.back() : text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (std::string_view space : kMultiByte) {
    if (from_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

// Both loops end on empty text, where white_space_at gives 0. The result is a view into TEXT, so
// it must not outlive that buffer.
std::string_view trim(std::string_view text) {
  while (size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

// Asks with TERM, then polls with signal 0, which only tests that the process can be signalled.
// KILL follows only when every probe found it: 5 probes with a 100 ms pause give it about half a
// second.
void stop_listener(const std::string& pid, const StaleListenerTools& tools) {
  run_program(tools.kill, {"-TERM", pid});
  for (int probe = 1; probe <= tools.probes; ++probe) {
    const auto alive = run_program(tools.kill, {"-0", pid});
    if (!alive || *alive != 0) return;  // gone, or no longer ours to signal
    std::this_thread::sleep_for(tools.pause);
  }
  run_program(tools.kill, {"-KILL", pid});
}

std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The process id of PID's parent when that parent is a running Tidora shell.
std::optional<std::string> tidora_shell_parent(const std::string& pid, const StaleListenerTools& tools) {
  const auto parent = command_output(tools.ps, {"-p", pid, "-o", "ppid="});
  if (!parent) return std::nullopt;
  const std::string parent_pid(trim(*parent));
  // Process 1 adopts orphans and 0 means no parent process, so neither can be an open shell.
  if (parent_pid.empty() || parent_pid == "0" || parent_pid == "1") return std::nullopt;
  const auto command_line = command_output(tools.ps, {"-p", parent_pid, "-o", "command="});
  if (!command_line || !is_tidora_shell_command_line(*command_line)) return std::nullopt;
  return parent_pid;
}

}  // namespace

bool is_tidora_shell_command_line(std::string_view command_line) {
  command_line = trim(command_line);
  // Only the first word's file name counts: "/usr/bin/tidora --flag" gives "tidora".
  const std::string_view name = base_name(command_line.substr(0, command_line.find(' ')));
  return name == "tidora" || name == "tidora_test_shell";
}

std::vector<std::string> lsof_listener_args(int port) {
  // -t prints bare process ids, which listener_lines relies on; -nP skips host and port name
  // lookups.
  return {"-tiTCP:" + std::to_string(port), "-sTCP:LISTEN", "-nP"};
}

std::vector<std::string> listener_lines(std::string_view lsof_output) {
  std::vector<std::string> lines;
  while (!lsof_output.empty()) {
    const size_t end = lsof_output.find('\n');
    std::string_view line = lsof_output.substr(0, end);
    // A last line without a newline takes all that is left, so the loop ends: "12\n34" gives "12",
    // then "34".
    lsof_output.remove_prefix(end == std::string_view::npos ? lsof_output.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

bool is_tidora_api_command_line(std::string_view command_line) {
  if (command_line.find("tidora-node") != std::string_view::npos) return true;
  return command_line.find("server/index.mjs") != std::string_view::npos &&
         command_line.find("tidora-api") != std::string_view::npos;
}

StaleListenerReport clear_stale_api_listeners(int port, const StaleListenerTools& tools) {
  StaleListenerReport report;
  const auto listed = command_output(tools.lsof, lsof_listener_args(port));
  if (!listed) return report;
  const std::string self = std::to_string(getpid());
  for (const std::string& pid : listener_lines(*listed)) {
    if (pid == self) continue;
    const auto command_line = command_output(tools.ps, {"-p", pid, "-o", "command="});
    // The port alone is no ground for stopping a process: one with an unreadable or foreign
    // command line is left running.
    if (!command_line || !is_tidora_api_command_line(*command_line)) continue;
    // Another Tidora that is still open owns it: stopping it would break that copy's run.
    if (auto owner = tidora_shell_parent(pid, tools)) {
      // This is the shell's id, not the listener's; with several owned listeners the last one
      // found stays in the report.
      report.owner_pid = std::move(owner);
      continue;
    }
    stop_listener(pid, tools);
  }
  return report;
}

}  // namespace tidora::shell
