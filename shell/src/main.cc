// The desktop shell's entry. It reads one argument, `--background` (a start with no window that runs
// the cleanup schedules that are due, from the autostart entry or the timer); the test build alone
// takes its service port from TIDORA_TEST_API_PORT so its tests never touch a real service on 8787.
#include <cstdlib>
#include <string>

#include "app.h"

int main(int argc, char** argv) {
  tidora::shell::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--background") options.background = true;
  }
#ifdef TIDORA_TEST_HOOKS
  if (const char* port = std::getenv("TIDORA_TEST_API_PORT")) options.api_port = std::atoi(port);
#endif
  return tidora::shell::run(options);
}
