// The local history at scale: storing a 10,000-item run (budget 300 ms), /api/archive?limit=200
// over 100,000 saved copies (budget 10 ms), and the service's idle memory with them stored
// (budget 15 MB RSS). Real process, real SQLite file, real loopback HTTP.
#include <signal.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"
#include "bench_stack.h"

using namespace tidora::bench;

namespace {

// A run of 10,000 items shaped like a real replace-then-delete run with saved copies: a comment
// body of a few hundred characters, the compact raw record, two log lines per item.
std::string run_body(const std::string& job, int first) {
  auto run = run_with_long_copies(job, 10000, first);
  for (auto* list : {&run["items"], &run["mutatedItems"]}) {
    for (auto& item : *list) lengthen(item["body"]);
  }
  return run.dump();
}

}  // namespace

int main() {
  TempDir dir;
  const int port = env_int("TIDORA_BENCH_PORT", 18281);
  auto service = start_service(dir.path(), port);
  if (!service) return 1;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  client.set_keep_alive(true);
  const httplib::Headers headers = app_headers(port);

  // Ten 10,000-item runs: 100,000 saved copies. Each store is one sample.
  std::vector<double> store_ms;
  for (int i = 0; i < 10; ++i) {
    std::string body = run_body("bench-job-" + std::to_string(i), i * 10000);
    auto began = Clock::now();
    auto res = client.Post("/api/job-runs", headers, body, "application/json");
    double ms = ms_since(began);
    if (!res || res->status != 200) {
      std::fprintf(stderr, "storing run %d failed: %s\n", i, res ? res->body.substr(0, 200).c_str() : "no answer");
      return 1;
    }
    store_ms.push_back(ms);
    if (i == 0) std::fprintf(stderr, "run body: %.1f MB\n", static_cast<double>(body.size()) / 1e6);
  }

  // Idle memory: a fresh start on the full history, after the screens' first requests.
  service->stop(SIGTERM);
  service = start_service(dir.path(), port);
  if (!service) return 1;
  httplib::Client fresh("127.0.0.1", port);
  fresh.set_keep_alive(true);
  std::vector<double> archive_ms;
  for (int i = 0; i < 60; ++i) {
    auto began = Clock::now();
    auto res = fresh.Get("/api/archive?limit=200", headers);
    double ms = ms_since(began);
    if (!res || res->status != 200) {
      std::fprintf(stderr, "archive failed\n");
      return 1;
    }
    if (i >= 10) archive_ms.push_back(ms);  // the first few warm the page cache
  }
  // Searches as the Saved Copies screen sends them (a page of 50 of the live account's copies):
  // a word in every copy, a word and a number in a few, a prefix, and a word in none.
  std::vector<double> search_ms;
  const std::vector<std::string> searches = {"item", "item+12345", "wwww", "zebra", "text+of+item+99", "ite"};
  for (int i = 0; i < 60; ++i) {
    auto began = Clock::now();
    auto res = fresh.Get(
        "/api/archive?limit=50&account=reddit-live%3A&q=" + searches[static_cast<size_t>(i) % searches.size()],
        headers);
    double ms = ms_since(began);
    if (!res || res->status != 200) {
      std::fprintf(stderr, "archive search failed\n");
      return 1;
    }
    if (i >= 12) search_ms.push_back(ms);
  }
  std::sort(search_ms.begin(), search_ms.end());
  std::fprintf(stderr, "archive search: median %.2f ms, slowest %.2f ms\n", median(search_ms), search_ms.back());
  fresh.Get("/api/job-logs?limit=100", headers);
  fresh.Get("/api/reddit/status", headers);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long rss = rss_kb(service->pid());

  std::printf("service_store_10k_run_ms %.1f ms\n", median(store_ms));
  std::printf("service_archive_200_of_100k_ms %.2f ms\n", median(archive_ms));
  std::printf("service_archive_search_100k_ms %.2f ms\n", median(search_ms));
  std::printf("service_idle_rss_100k_copies_mb %.1f MB\n", static_cast<double>(rss) / 1024.0);
  return 0;
}
