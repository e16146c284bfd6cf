// Test support: temporary folders and child processes that tests start, watch and stop themselves.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidora::shell::testing {

// A fresh folder under the temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A child process with its standard output (and input) on pipes; killed and reaped on destruction.
class Child {
 public:
  // Starts ARGV[0] with ARGV and this process's environment plus ENV ("NAME=value"; an entry
  // "NAME=" with `unset` semantics is not needed here). Aborts the test on failure to start.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
        const std::optional<std::filesystem::path>& cwd = std::nullopt, bool merge_stderr = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of standard output, waiting at most TIMEOUT; nothing on timeout or end of output.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Reads lines until one satisfies MATCH (returned) or TIMEOUT passes; every line read is kept.
  std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout);
  const std::vector<std::string>& lines() const { return lines_; }
  void write_line(const std::string& line);
  // Waits for the child to end; its exit code (128 + signal for a signal), or nothing on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill_now();
  // Whether the child is still running (reaping it when it has ended).
  bool running();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  bool reaped_ = false;
};

// Whether a process with PID exists (a zombie that nobody reaped counts as gone).
bool process_exists(pid_t pid);

// Polls CONDITION every 20 ms until it holds or TIMEOUT passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace tidora::shell::testing
