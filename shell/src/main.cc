// The desktop shell's entry. It reads no arguments; the test build alone takes its service port
// from TIDORA_TEST_API_PORT so its tests never touch a real service on 8787.
#include <cstdlib>
#include <string>

#include "app.h"

int main() {
  tidora::shell::RunOptions options;
#ifdef TIDORA_TEST_HOOKS
  if (const char* port = std::getenv("TIDORA_TEST_API_PORT")) options.api_port = std::atoi(port);
#endif
  return tidora::shell::run(options);
}
