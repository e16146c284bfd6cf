/*
 * Starts helper programs with posix_spawnp, one to hand an address to the browser and one to ask
 * the desktop which browser is the default. Arguments go straight into argv with no shell between,
 * so characters such as `&` in an address need no quoting. open() polls the child for a few
 * seconds to catch an early failure, while browser_name() may block until its helper ends. Each
 * child that starts is waited for, so none stays behind as a zombie.
 */
#include "browser/browser_opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace tidora::service::browser {
namespace {

// Runs `argv` and gives its standard output, or nothing when it cannot run or fails.
std::string output_of(const char* program, const char* arg) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg), const_cast<char*>("default-web-browser"),
                  nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end before reading: while it is open, read()
  // never sees end of file and the loop below would hang.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    std::array<char, 256> buf;
    for (ssize_t n; (n = read(fds[0], buf.data(), buf.size())) > 0;) out.append(buf.data(), static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    // Output from a helper that failed or was killed is dropped, so the caller sees the same empty
    // text as when nothing could be started.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  close(fds[0]);
  return out;
}

std::string pretty(std::string id) {
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  // `.desktop` has to go before the cut at the last dot, or that cut would leave just `desktop`.
  // For example `org.mozilla.firefox.desktop` becomes `org.mozilla.firefox`, then `firefox`, then
  // `Firefox` from the table.
  if (auto dot = id.rfind(".desktop"); dot != std::string::npos) id = id.substr(0, dot);
  if (auto dot = id.rfind('.'); dot != std::string::npos) id = id.substr(dot + 1);  // org.mozilla.firefox
  struct Known {
    const char* id;
    const char* name;
  };
  for (auto k :
       {Known{"firefox", "Firefox"}, Known{"firefox-esr", "Firefox"}, Known{"chromium", "Chromium"},
        Known{"chromium-browser", "Chromium"}, Known{"google-chrome", "Google Chrome"}, Known{"brave-browser", "Brave"},
        Known{"microsoft-edge", "Microsoft Edge"}, Known{"epiphany", "GNOME Web"}, Known{"Epiphany", "GNOME Web"},
        Known{"vivaldi-stable", "Vivaldi"}, Known{"opera", "Opera"}}) {
    if (id == k.id) return k.name;
  }
  if (id.empty()) return {};
  // An id outside the table only gets a capital, so `falkon.desktop` gives `Falkon`.
  id[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
  return id;
}

}  // namespace

Status BrowserOpener::open(const std::string& url) {
  if (!available())
    return Status::error(ErrorKind::kConflict, "Opening a browser is turned off (TIDORA_OPEN_BROWSER=none).");
  char* argv[] = {const_cast<char*>(program_.c_str()), const_cast<char*>(url.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return Status::error(ErrorKind::kInternal, "Tidora could not start " + program_ + " to open your browser.");
  // Openers usually hand over to the browser and end at once; one that keeps running is fine.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the program still runs, and the loop tries again after
    // 20 ms.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::ok();
      return Status::error(ErrorKind::kInternal, "Tidora could not open your browser (" + program_ +
                                                     " failed). Use the sign-in window instead.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running after three seconds counts as success. The thread waits on so that the program
  // is reaped when it ends, without holding up the caller.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return Status::ok();
}

std::string BrowserOpener::browser_name() {
  if (program_ == "xdg-open") {
    if (auto name = pretty(output_of("xdg-settings", "get")); !name.empty()) return name;
    return "your browser";
  }
  if (program_ == "open") return "your browser";
  // Another program is named by the last part of its path, so `/usr/bin/firefox` gives `firefox`.
  auto slash = program_.rfind('/');
  return slash == std::string::npos ? program_ : program_.substr(slash + 1);
}

}  // namespace tidora::service::browser
