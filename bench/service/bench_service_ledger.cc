// The run ledger at scale: registering a 100,000-item run in pieces as the page does and in one
// request as older callers do (budget 1 s), the WAL and the service's memory after it, and the
// ledger's cost per item (saving the copy and recording the outcome, the two ledger calls of an
// item whose change Reddit answers) near the first and near the 100,000th item (budget 2 ms median
// each, and flat). Real process, real SQLite file, real loopback HTTP.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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
                        {"action", "delete"},
                        {"dryRun", false},
                        {"archiveFirst", true},
                        {"replacementText", "Removed by Tidora."},
                        {"filters", {{"service", "reddit"}, {"accountId", "reddit-live:tidora_sample"}}}};
  std::string body = nlohmann::json{{"job", job}, {"items", items}}.dump();
  const std::string wal = dir.path() + "/tidora-history.sqlite3-wal";
  // The WAL once the checkpointer has had its chance (it runs just after a large write).
  auto settled_wal_mb = [&] {
    std::error_code ec;
    double mb = 0;
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      mb = static_cast<double>(std::filesystem::file_size(wal, ec)) / (1024 * 1024);
      if (ec || mb <= 16) break;
    }
    return ec ? 0.0 : mb;
  };

  // In pieces of 5,000 items, as the page registers a run.
  constexpr int kPiece = 5000;
  auto pieces_started = Clock::now();
  auto draft = service.post_json("/api/ledger/drafts", {{"job", job}, {"total", kItems}});
  if (draft.status != 200) return 1;
  std::string drafts = "/api/ledger/drafts/" + std::to_string(draft.body["draftId"].get<int>());
  size_t largest_piece = 0;
  for (int from = 0; from < kItems; from += kPiece) {
    nlohmann::json piece = nlohmann::json::array();
    for (int i = from; i < from + kPiece; ++i) piece.push_back(items[static_cast<size_t>(i)]);
    std::string text = nlohmann::json{{"from", from}, {"items", piece}}.dump();
    largest_piece = std::max(largest_piece, text.size());
    if (service.post(drafts + "/items", text).status != 200) return 1;
  }
  auto pieced = service.post_json(drafts + "/register", nlohmann::json::object());
  double pieces_ms = ms_since(pieces_started);
  if (pieced.status != 200) {
    std::fprintf(stderr, "register in pieces: %d %s\n", pieced.status, pieced.text.c_str());
    return 1;
  }
  double wal_after_pieces = settled_wal_mb();
  double rss_after_pieces = static_cast<double>(peak_rss_kb(service.pid())) / 1024;
  service.post_json("/api/ledger/runs/" + std::to_string(pieced.body["run"]["runId"].get<int>()) + "/stop",
                    nlohmann::json::object());

  auto started = Clock::now();
  auto reg = service.post("/api/ledger/runs", body);
  double register_ms = ms_since(started);
  if (reg.status != 200) {
    std::fprintf(stderr, "register: %d %s\n", reg.status, reg.text.c_str());
    return 1;
  }
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];
  double wal_after_whole = settled_wal_mb();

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
  std::printf("ledger_register_100k_pieces %.1f ms\n", pieces_ms);
  std::printf("ledger_register_largest_piece %.2f MB\n", static_cast<double>(largest_piece) / (1024 * 1024));
  std::printf("ledger_register_100k_one_request %.2f MB\n", static_cast<double>(body.size()) / (1024 * 1024));
  std::printf("ledger_wal_after_register_100k_pieces %.2f MB\n", wal_after_pieces);
  std::printf("ledger_wal_after_register_100k %.2f MB\n", wal_after_whole);
  std::printf("ledger_service_peak_rss_register_100k_pieces %.1f MB\n", rss_after_pieces);
  std::printf("ledger_service_peak_rss_register_100k_one_request %.1f MB\n",
              static_cast<double>(peak_rss_kb(service.pid())) / 1024);
  std::printf("ledger_item_cost_first_median %.3f ms\n", median(first));
  std::printf("ledger_item_cost_100k_median %.3f ms\n", median(last));
  std::printf("ledger_item_cost_flat_ratio %.2f ratio\n", median(last) / median(first));
  std::printf("ledger_unfinished_100k %.2f ms\n", unfinished_ms);
  return 0;
}
