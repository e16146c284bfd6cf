/*
 * Starts child processes with posix_spawn and waits for them to end. command_output reads the
 * child's standard output through a pipe until it closes, then reaps the child and decodes the
 * bytes; run_program has no pipe and lets the child inherit the streams. Both use the program path
 * as given, without searching PATH, and pass on the current environment.
 */
#include "command_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tidora::shell {

namespace {

// The pointers refer into program and args, which must stay alive and unchanged while the result
// is used. The closing null marks the end of the list.
std::vector<char*> argv_for(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits for PID; the exit code, or nothing when it ended through a signal.
std::optional<int> wait_exit_code(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait, so it is repeated; giving up then would leave the child
  // unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// Length of the valid UTF-8 sequence at BYTES[i], or of the maximal invalid prefix (at least 1)
// with `valid` false.
size_t utf8_sequence(std::string_view bytes, size_t i, bool& valid) {
  // Plain char may be signed, which would make bytes from 0x80 upwards compare as negative.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  valid = true;
  if (lead < 0x80) return 1;
  size_t need = 0;
  // These bounds apply to the second byte only. E0 and F0 raise the lower one to exclude overlong
  // forms, ED lowers the upper one to exclude surrogates, and F4 lowers it to stay within
  // U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) {
      valid = false;
      return k;
    }
    const unsigned char next = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    // The bad byte is not consumed: for E2 82 78 the check fails at k = 2, so two bytes become one
    // replacement and 78 is read afresh as "x".
    if (next < lo || next > hi) {
      valid = false;
      return k;
    }
  }
  return need + 1;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    bool valid = false;
    const size_t length = utf8_sequence(bytes, i, valid);
    if (valid) {
      out.append(bytes.substr(i, length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    // The length is at least 1 even for invalid input, so the loop moves forward on each pass.
    i += length;
  }
  return out;
}

std::optional<std::string> command_output(const std::string& program, const std::vector<std::string>& args) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the started program. The copy made on its standard
  // output does not carry the flag and stays open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  pid_t pid = 0;
  auto argv = argv_for(program, args);
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to be closed, or the read below would never reach end of file.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }

  std::string output;
  char buffer[4096];
  // Reads to the end before waiting: a child that fills the pipe blocks until it is drained, so
  // waiting first could hang both.
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);

  const auto code = wait_exit_code(pid);
  if (!code || *code != 0) return std::nullopt;
  return decode_utf8_lossy(output);
}

std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = 0;
  auto argv = argv_for(program, args);
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  return wait_exit_code(pid);
}

}  // namespace tidora::shell
