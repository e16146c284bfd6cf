/*
 * Gives tests throwaway folders, child processes reached through pipes, and waits measured on a
 * steady clock. A Child's output collects in buffer_ and leaves it line by line through read_line,
 * on which wait_for_line builds. wait, running and kill_now share reaped_, which keeps them from
 * waiting for or signalling a process id that has already been collected.
 */
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tidora::shell::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tidora-shell-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away its own rights to the folder, and removal needs them back. The
  // error code keeps the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::optional<fs::path>& cwd, bool merge_stderr) {
  int out[2], in[2];
  // Close-on-exec keeps these ends out of other children; the dup2 copies made below lose the
  // flag, so this child keeps just those.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) std::abort();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // Compares whole names: an added "A=2" replaces "A=1" but leaves "AB=3".
    for (const auto& added : env) replaced = replaced || added.substr(0, added.find('=')) == name;
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  // These pointers lead into the strings, so environment must not change before the spawn.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& arg : argv_copy) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (merge_stderr) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  // The change of folder comes before the exec, so a relative argv[0] is looked up from cwd.
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, reading out_ would never reach end of file.
  close(out[1]);
  close(in[0]);
  out_ = out[0];
  in_ = in[1];
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << argv[0] << ": " << std::strerror(spawned);
    // Nothing was started, so kill_now must not signal whatever pid_ holds.
    reaped_ = true;
  }
}

Child::~Child() {
  kill_now();
  if (out_ >= 0) close(out_);
  if (in_ >= 0) close(in_);
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      lines_.push_back(line);
      return line;
    }
    // The deadline is fixed at entry, so output arriving in pieces does not extend it: after 2 s
    // of a 5 s limit, poll waits at most 3 s more.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watch{out_, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    // At end of output, an unfinished last line stays in buffer_ and is not returned.
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<std::string> Child::wait_for_line(const std::function<bool(const std::string&)>& match,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    const auto line = read_line(left);
    if (!line) return std::nullopt;
    // Lines that do not match are used up; later reads will not return them.
    if (match(*line)) return line;
  }
}

void Child::write_line(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(in_, text.data(), text.size()) < 0) ADD_FAILURE() << "could not write to the child";
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  // The exit status is handed out once; later calls give nothing.
  if (reaped_) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // Death by a signal is reported as shells do: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Child::running() {
  if (reaped_) return false;
  // Finding the child ended also reaps it and drops its status, so a later wait gives nothing.
  return !wait(std::chrono::milliseconds(0)).has_value();
}

void Child::kill_now() {
  if (reaped_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Blocks until the killed child is collected, which leaves no zombie behind.
  waitpid(pid_, &status, 0);
  reaped_ = true;
}

bool process_exists(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the program name, which is in parentheses and may itself contain ')'.
  // In "12 (a) b) Z", the last ')' is the right one and the state is two characters on. A zombie
  // still answers signal 0, hence this second look.
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The condition is tried before the clock, so it runs at least once even with a zero timeout.
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as empty text, which lets callers poll for a log not yet
  // created.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace tidora::shell::testing
