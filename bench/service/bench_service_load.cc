// The service under many clients, through the real process against the sandbox:
// - one keep-alive client asking /api/reddit/status again and again: the median answer
//   (budget 2 ms; headers and body in one send with TCP_NODELAY, so no delayed-ACK wait);
// - 200 keep-alive clients each reading (/api/reddit/status, /api/archive?limit=20) every 100 ms
//   for 30 s: the 99th percentile of their answers (budget 50 ms), while a replace-then-delete run
//   goes on beside them; the run's operations per second against the same run alone, side by side
//   in this one process (budget at least 90 %).
// The run is paced by the sandbox's budget (150 requests per 10 s window), as a real run is by
// Reddit's, so "alone" is what the pacer allows and the readers must not slow it. Both runs cover
// whole windows (they are aligned to the epoch), so neither gains from where in a window it starts.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_stack.h"

using namespace tidora::bench;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kReaders = 200;
constexpr int kWindow = 10;
constexpr auto kLoadTime = std::chrono::seconds(3 * kWindow);
constexpr auto kAloneTime = std::chrono::seconds(2 * kWindow);
constexpr auto kReaderPause = std::chrono::milliseconds(100);

// Sleeps until the next window of the sandbox's rate limit begins.
void wait_for_window() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto into = now % std::chrono::seconds(kWindow);
  std::this_thread::sleep_for(std::chrono::seconds(kWindow) - into + std::chrono::milliseconds(300));
}

double ms_of(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

httplib::Headers app_headers() { return {{"Origin", kAppOrigin}}; }

// Edits then deletes items one operation at a time, as the page's runner does, until `until`;
// answers the operations done.
int run_until(httplib::Client& client, const std::vector<std::string>& things, size_t* next,
              SteadyClock::time_point until, int* failures) {
  int ops = 0;
  while (SteadyClock::now() < until && *next < things.size()) {
    const std::string& thing = things[(*next)++];
    nlohmann::json edit = {{"thingId", thing}, {"text", "Removed by Tidora."}};
    auto e = client.Post("/api/reddit/edit", app_headers(), edit.dump(), "application/json");
    if (!e || e->status != 200) ++*failures;
    ++ops;
    if (SteadyClock::now() >= until) break;
    auto d = client.Post("/api/reddit/delete", app_headers(), nlohmann::json({{"thingId", thing}}).dump(),
                         "application/json");
    if (!d || d->status != 200) ++*failures;
    ++ops;
  }
  return ops;
}

}  // namespace

int main() {
  int port = env_int("TIDORA_BENCH_PORT", 18283);
  tidora::sandbox::Options options;
  options.items = 3000;
  options.budget = 150;
  options.window_seconds = kWindow;
  BenchStack stack(options, port);
  std::string error;
  if (!stack.start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ServiceProcess& service = stack.service();
  auto items = service.get("/api/reddit/items?limit=100&pages=10&type=comment");
  std::vector<std::string> things;
  for (const auto& item : items.body["items"]) {
    if (!item["raw"].value("archived", false)) things.push_back(item["id"]);
  }
  if (things.size() < 400) {
    std::fprintf(stderr, "too few items to run over: %zu (%s)\n", things.size(), items.text.substr(0, 200).c_str());
    return 1;
  }

  // One keep-alive client.
  httplib::Client one("127.0.0.1", port);
  one.set_keep_alive(true);
  std::vector<double> single;
  for (int i = 0; i < 1500; ++i) {
    auto t = SteadyClock::now();
    auto r = one.Get("/api/reddit/status", app_headers());
    if (!r || r->status != 200) {
      std::fprintf(stderr, "status failed\n");
      return 1;
    }
    if (i >= 100) single.push_back(ms_of(SteadyClock::now() - t));
  }
  std::printf("service_keepalive_answer_ms %.3f ms\n", percentile(single, 0.5));
  std::fprintf(stderr, "keep-alive answer p99 %.3f ms\n", percentile(single, 0.99));

  // The run alone.
  httplib::Client runner("127.0.0.1", port);
  runner.set_keep_alive(true);
  runner.set_read_timeout(60, 0);
  size_t next = 0;
  int failures = 0;
  wait_for_window();
  auto alone_began = SteadyClock::now();
  int alone_ops = run_until(runner, things, &next, alone_began + kAloneTime, &failures);
  double alone_rate = alone_ops / std::chrono::duration<double>(SteadyClock::now() - alone_began).count();

  // 200 readers and the run beside them.
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::vector<double> latencies;
  std::atomic<int> read_failures{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_read_timeout(60, 0);
      std::vector<double> mine;
      for (int i = 0; !stop; ++i) {
        auto t = SteadyClock::now();
        auto res =
            (i + r) % 2 ? c.Get("/api/reddit/status", app_headers()) : c.Get("/api/archive?limit=20", app_headers());
        mine.push_back(ms_of(SteadyClock::now() - t));
        if (!res || res->status != 200) ++read_failures;
        std::this_thread::sleep_for(kReaderPause);
      }
      std::lock_guard lock(mu);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  wait_for_window();  // every reader connected and reading
  auto loaded_began = SteadyClock::now();
  int loaded_ops = run_until(runner, things, &next, loaded_began + kLoadTime, &failures);
  double loaded_rate = loaded_ops / std::chrono::duration<double>(SteadyClock::now() - loaded_began).count();
  stop = true;
  for (auto& t : readers) t.join();

  std::printf("service_200_clients_p99_ms %.2f ms\n", percentile(latencies, 0.99));
  std::printf("service_run_rate_under_load_pct %.1f %%\n", 100.0 * loaded_rate / alone_rate);
  std::fprintf(stderr, "readers: %zu answers, %d failed, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", latencies.size(),
               read_failures.load(), percentile(latencies, 0.5), percentile(latencies, 0.99),
               percentile(latencies, 1.0));
  std::fprintf(stderr, "run: alone %.2f ops/s (%d ops), under load %.2f ops/s (%d ops), %d failed\n", alone_rate,
               alone_ops, loaded_rate, loaded_ops, failures);
  return failures > 0 || read_failures > 0 ? 1 : 0;
}
