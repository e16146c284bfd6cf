// The run ledger at scale: registering a 100,000-item run (budget 1 s), and the ledger's cost per
// item (saving the copy and recording the outcome, the two ledger calls of an item whose change
// Reddit answers) near the first and near the 100,000th item (budget 2 ms median each, and flat).
// Real process, real SQLite file, real loopback HTTP.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stack.h"
#include "tests/run_fixtures.h"

using namespace tidora::bench;
using tidora::service::testing::sample_item;

int main() {
  constexpr int kItems = 100000;
  constexpr int kSample = 500;
  TempDir dir;
  auto started_service = start_service(dir.path(), env_int("TIDORA_BENCH_PORT", 18280) + 3);
  if (!started_service) return 1;
  ServiceProcess& service = *started_service;
  nlohmann::json items = nlohmann::json::array();
  std::string filler(220, 'w');
  for (int i = 0; i < kItems; ++i)
    items.push_back(sample_item("t1_item" + std::to_string(i), "text of item " + filler));
  nlohmann::json job = {{"id", "job-bench"},
                        {"action", "editDelete"},
                        {"dryRun", false},
                        {"archiveFirst", true},
                        {"replacementText", "Removed by Tidora."},
                        {"filters", {{"service", "reddit"}, {"accountId", "reddit-live:tidora_sample"}}}};
  std::string body = nlohmann::json{{"job", job}, {"items", items}}.dump();

  auto started = Clock::now();
  auto reg = service.post("/api/ledger/runs", body);
  double register_ms = ms_since(started);
  if (reg.status != 200) {
    std::fprintf(stderr, "register: %d %s\n", reg.status, reg.text.c_str());
    return 1;
  }
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];

  // One item's ledger work: its copy committed, then its outcome recorded.
  auto item_cost = [&](int position) {
    std::string item = run + "/items/" + std::to_string(position);
    auto copy = nlohmann::json{
        {"driver", driver},
        {"record", {{"id", "archive-" + std::to_string(position)}, {"item", items[static_cast<size_t>(position)]}}}};
    auto t = Clock::now();
    auto a = service.post_json(item + "/copy", copy);
    auto b = service.post_json(item + "/outcome", {{"driver", driver}, {"outcome", "deleted"}});
    double ms = ms_since(t);
    if (a.status != 200 || b.status != 200) {
      std::fprintf(stderr, "item %d: %d %d %s %s\n", position, a.status, b.status, a.text.c_str(), b.text.c_str());
      std::exit(1);
    }
    return ms;
  };
  // The first and the last items alternate, so both see the same machine: the ratio compares the
  // ledger's cost at two sizes, not two moments of a shared machine's load.
  std::vector<double> first, last;
  for (int i = 0; i < kSample; ++i) {
    first.push_back(item_cost(i));
    last.push_back(item_cost(kItems - kSample + i));
  }
  auto unfinished = Clock::now();
  auto open = service.get("/api/ledger/unfinished");
  double unfinished_ms = ms_since(unfinished);
  if (open.status != 200) return 1;

  std::printf("ledger_register_100k %.1f ms\n", register_ms);
  std::printf("ledger_item_cost_first_median %.3f ms\n", median(first));
  std::printf("ledger_item_cost_100k_median %.3f ms\n", median(last));
  std::printf("ledger_item_cost_flat_ratio %.2f ratio\n", median(last) / median(first));
  std::printf("ledger_unfinished_100k %.2f ms\n", unfinished_ms);
  return 0;
}
