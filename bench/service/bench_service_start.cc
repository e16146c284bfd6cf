// Service start to its first answered /api/reddit/status (budget: 25 ms). Starts the built
// tidora-api repeatedly and polls the port until the status answers: in a fresh process directory
// (the first start, which creates the history) and in one with an existing history (every later
// start).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/service_process.h"

using namespace tidora::service::testing;

int main() {
  const char* base_env = std::getenv("TIDORA_BENCH_PORT");
  int port = base_env ? std::atoi(base_env) : 18280;
  std::vector<double> fresh, existing;
  TempDir kept;
  for (int run = 0; run < 50; ++run) {
    TempDir scratch;
    const TempDir& dir = run % 2 == 0 ? scratch : kept;
    auto began = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("TIDORA_API_PORT", std::to_string(port).c_str(), 1);
      setenv("TIDORA_SECRET_STORE", "memory", 1);
      freopen("/dev/null", "w", stdout);
      execl(TIDORA_API_BINARY_PATH, "tidora-node", TIDORA_SERVICE_ENTRY_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    double ms = -1;
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(0, 2000);
    for (;;) {
      auto res = client.Get("/api/reddit/status", {{"Origin", "tidora://localhost"}});
      if (res && res->status == 200) {
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        break;
      }
      if (std::chrono::steady_clock::now() - began > std::chrono::seconds(5)) break;
      usleep(200);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (ms < 0) {
      std::fprintf(stderr, "the service did not answer on port %d\n", port);
      return 1;
    }
    (run % 2 == 0 ? fresh : existing).push_back(ms);
  }
  for (auto* v : {&fresh, &existing}) std::sort(v->begin(), v->end());
  std::printf("service_start_to_status_ms %.2f ms\n", existing[existing.size() / 2]);
  std::printf("service_first_start_to_status_ms %.2f ms\n", fresh[fresh.size() / 2]);
  return 0;
}
