// reddit-sandbox: runs the sandbox on 127.0.0.1 until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "flags.h"
#include "sandbox.h"

int main(int argc, char** argv) {
  using tidora::sandbox::parse_flags;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto flags = parse_flags(args);
  if (!flags.error.empty()) {
    std::fprintf(stderr, "reddit-sandbox: %s\n", flags.error.c_str());
    return 2;
  }
  if (flags.help) {
    std::fputs(tidora::sandbox::usage().c_str(), stdout);
    return 0;
  }
  // Block the stop signals before any thread starts, so only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  tidora::sandbox::Sandbox sandbox(flags.options);
  if (const tidora::Status started = sandbox.start(); !started.is_ok()) {
    std::fprintf(stderr, "reddit-sandbox: %s\n", started.message().c_str());
    return 1;
  }
  std::printf("reddit-sandbox listening on %s\n", sandbox.base_url().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop_signals, &signal);
  sandbox.stop();
  return 0;
}
