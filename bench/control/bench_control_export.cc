// Exports of 100,000 saved copies (budget 5 s each, JSON, CSV and HTML), read whole over real
// loopback HTTP from a real service and SQLite file, as the page's download reads them; and the
// time to the first piece, which is what keeps the page from waiting on a finished file.
#include <httplib.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_runs.h"
#include "bench_stack.h"

using namespace tidora::bench;

namespace {

// A 10,000-item run with comment bodies of a few hundred characters, as the history bench stores.
std::string run_body(const std::string& job, int first) { return run_with_long_copies(job, 10000, first).dump(); }

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const int port = env_int("TIDORA_BENCH_PORT", 18280) + 3;
  auto service = start_service(dir.path(), port);
  if (!service) return 1;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120, 0);
  client.set_keep_alive(true);
  const httplib::Headers headers = app_headers(port);
  for (int i = 0; i < 10; ++i) {
    auto res = client.Post("/api/job-runs", headers, run_body("bench-job-" + std::to_string(i), i * 10000),
                           "application/json");
    if (!res || res->status != 200) {
      std::fprintf(stderr, "storing run %d failed: %s\n", i,
                   res ? res->body.substr(0, 200).c_str() : httplib::to_string(res.error()).c_str());
      return 1;
    }
  }
  for (const char* format : {"json", "csv", "html"}) {
    std::size_t bytes = 0;
    double first_ms = -1;
    auto began = Clock::now();
    auto res =
        client.Get(std::string("/api/archive/export?format=") + format, headers, [&](const char*, std::size_t length) {
          if (first_ms < 0) first_ms = ms_since(began);
          bytes += length;
          return true;
        });
    double ms = ms_since(began);
    if (!res || res->status != 200 || bytes < 100000u * 200u) {
      std::fprintf(stderr, "export %s failed (%zu bytes)\n", format, bytes);
      return 1;
    }
    std::fprintf(stderr, "export %s: %.1f MB\n", format, static_cast<double>(bytes) / 1e6);
    std::printf("service_export_100k_%s_ms %.0f ms\n", format, ms);
    std::printf("service_export_100k_%s_first_piece_ms %.1f ms\n", format, first_ms);
  }
  return 0;
}
