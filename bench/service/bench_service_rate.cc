// Pacing against the sandbox's rate limit, through the real service:
// - a 300-item replace-then-delete run at 60 requests per 20 s window, with Reddit answering at
//   once, after 100 ms and after 250 ms: the share of the budget used in each full window (the
//   fewest of them; budget at least 98 %), and no 429. The three runs go side by side, each with
//   its own sandbox and service.
// - a history load of 10,000 items (70 pages) in a fresh window of 1,000 per 600 s, against the
//   same load with no limit that could matter: the ratio of their times (budget at most 1.5).
// The UI's runner sends one request at a time, so the run here does too.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_stack.h"

using namespace tidora::bench;

namespace {

// "2026-12-18T10:39:00.123Z" as epoch seconds.
double epoch_of(const std::string& iso) {
  std::tm tm{};
  int ms = 0;
  std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
              &tm.tm_sec, &ms);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(timegm(&tm)) + ms / 1000.0;
}

struct RunFigures {
  double fewest_share_pct = 0;  // the fullest window's share is not the question: the emptiest is
  double mean_share_pct = 0;
  int full_windows = 0;
  int limited = 0;
  int failures = 0;
  double rate_use_pct = 0;
  std::string error;
};

RunFigures replace_then_delete_run(int delay_ms, int port) {
  RunFigures out;
  tidora::sandbox::Options options;
  options.budget = 60;
  options.window_seconds = 20;
  options.delay_ms = delay_ms;
  BenchStack stack(options, port);
  if (!stack.start(&out.error)) return out;
  auto items = stack.service().get("/api/reddit/items?limit=100&pages=3&type=comment");
  if (items.status != 200 || items.body["items"].size() < 300) {
    out.error = "listing failed: " + items.text.substr(0, 200);
    return out;
  }
  auto began = std::chrono::steady_clock::now();
  for (size_t i = 0; i < 300; ++i) {
    std::string thing = items.body["items"][i]["id"];
    if (stack.service().post_json("/api/reddit/edit", {{"thingId", thing}, {"text", "Removed by Tidora."}}).status !=
        200)
      ++out.failures;
    if (stack.service().post_json("/api/reddit/delete", {{"thingId", thing}}).status != 200) ++out.failures;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  std::map<long long, int> per_window;
  int run_requests = 0;
  for (const auto& r : stack.request_log()) {
    if (r["status"] == 429) ++out.limited;
    if (r["path"] != "/api/editusertext" && r["path"] != "/api/del") continue;
    ++run_requests;
    ++per_window[static_cast<long long>(std::floor(epoch_of(r["time"]) / options.window_seconds))];
  }
  // The first and last windows of the run are partly before or after it.
  if (per_window.size() >= 3) {
    double fewest = 1e9, sum = 0;
    for (auto it = std::next(per_window.begin()); it != std::prev(per_window.end()); ++it) {
      fewest = std::min(fewest, static_cast<double>(it->second));
      sum += it->second;
      ++out.full_windows;
    }
    out.fewest_share_pct = 100.0 * fewest / options.budget;
    out.mean_share_pct = 100.0 * sum / out.full_windows / options.budget;
  }
  out.rate_use_pct = 100.0 * (run_requests / seconds) / (static_cast<double>(options.budget) / options.window_seconds);
  return out;
}

// Seconds for the whole history of a 10,000-item account, as the page asks for it.
double history_load_seconds(int budget, int port, std::string* error) {
  tidora::sandbox::Options options;
  options.items = 10000;
  options.budget = budget;
  options.window_seconds = 600;
  options.delay_ms = 30;
  BenchStack stack(options, port);
  if (!stack.start(error)) return -1;
  // A fresh window: only the sign-in's one request has counted in it.
  auto began = std::chrono::steady_clock::now();
  auto load = stack.service().get("/api/reddit/items?limit=100&pages=10&type=all");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (load.status != 200) {
    *error = "history load failed: " + load.text.substr(0, 200);
    return -1;
  }
  std::fprintf(stderr, "history load (budget %d): %zu items, %.2f s\n", budget, load.body["items"].size(), seconds);
  return seconds;
}

}  // namespace

int main() {
  int port = env_int("TIDORA_BENCH_PORT", 18282);
  const std::vector<int> delays = {0, 100, 250};
  std::vector<RunFigures> runs(delays.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < delays.size(); ++i) {
    threads.emplace_back([&, i] { runs[i] = replace_then_delete_run(delays[i], port + static_cast<int>(i)); });
  }
  for (auto& t : threads) t.join();

  std::string error;
  int load_port = port + static_cast<int>(delays.size());
  double unpaced = history_load_seconds(1000000, load_port, &error);
  double paced = unpaced > 0 ? history_load_seconds(1000, load_port + 1, &error) : -1;

  int limited = 0, failed = 0;
  for (size_t i = 0; i < delays.size(); ++i) {
    const auto& r = runs[i];
    if (!r.error.empty()) {
      std::fprintf(stderr, "run with %d ms answers: %s\n", delays[i], r.error.c_str());
      return 1;
    }
    std::fprintf(stderr, "run with %d ms answers: %d full windows, mean share %.1f %%\n", delays[i], r.full_windows,
                 r.mean_share_pct);
    std::printf("reddit_run_window_share_%dms_pct %.1f %%\n", delays[i], r.fewest_share_pct);
    limited += r.limited;
    failed += r.failures;
  }
  std::printf("reddit_run_rate_use_pct %.1f %%\n", runs[0].rate_use_pct);
  std::printf("reddit_run_429_count %d count\n", limited);
  std::printf("reddit_run_failed_steps %d count\n", failed);
  if (paced < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("reddit_history_load_paced_seconds %.2f s\n", paced);
  std::printf("reddit_history_load_unpaced_seconds %.2f s\n", unpaced);
  std::printf("reddit_history_load_paced_ratio %.2f ratio\n", paced / unpaced);
  return 0;
}
