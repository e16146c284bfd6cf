// Benchmark: the cost of one save of the sandbox's state file for the default 1,500-item history
// once every item has changed (the file keeps only changed items), plus a few signed-in clients:
// the snapshot taken under the World's lock, the JSON text, and the atomic write with its fsyncs.
// Two forms: every text replaced then deleted (a finished replace-then-delete run), and every item
// deleted with its original text kept (the largest file, since bodies run to thousands of
// characters).
// Prints "FIGURE VALUE UNIT" lines for scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "state_file.h"
#include "world.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Saves `world` 30 times and prints the median save and snapshot costs and the file's size.
bool measure(tidora::sandbox::World& world, const std::string& path, const std::string& figure) {
  std::vector<double> snapshot_ms, total_ms;
  std::size_t bytes = 0;
  for (int round = 0; round < 30; ++round) {
    const auto start = Clock::now();
    nlohmann::json state;
    {
      std::lock_guard lock(world.mu);
      state = tidora::sandbox::state_json(world);
    }
    snapshot_ms.push_back(ms_since(start));
    const std::string text = state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto written = tidora::sandbox::write_file_atomically(path, text); !written.is_ok()) {
      std::fprintf(stderr, "state_save_bench: %s\n", written.message().c_str());
      return false;
    }
    total_ms.push_back(ms_since(start));
    bytes = text.size();
  }
  std::printf("%s_median %.3f ms\n", figure.c_str(), median(total_ms));
  std::printf("%s_snapshot_under_lock_median %.3f ms\n", figure.c_str(), median(snapshot_ms));
  std::printf("%s_file %.1f KB\n", figure.c_str(), static_cast<double>(bytes) / 1024);
  return true;
}

}  // namespace

int main() {
  using namespace tidora::sandbox;
  // On the build's own disk, not a memory-backed /tmp, so the fsyncs cost what they cost.
  const char* build = std::getenv("TIDORA_BUILD");
  const std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "state-save-bench";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "sandbox-state.json").string();

  Options options;
  options.history_end_utc = 1799971200;
  World world(options);
  const double now = world.now();
  for (int i = 0; i < 5; ++i) {
    const std::string code = world.oauth.issue_code(options.client_id, options.redirect_uri,
                                                    {"edit", "history", "identity", "read"}, true, now);
    world.oauth.redeem_code(code, options.client_id, options.redirect_uri, now, 3600);
  }
  for (Item& item : world.history.own) {
    item.body = "Replaced by Tidora: this text was cleaned up on " + std::to_string(item.created_utc) + ".";
    item.edited_at = 1800000000;
    item.deleted = true;
  }
  if (!measure(world, path, "sandbox_state_save_1500")) return 1;
  for (std::size_t i = 0; i < world.history.own.size(); ++i) {
    world.history.own[i] = world.seed.own[i];
    world.history.own[i].deleted = true;
  }
  if (!measure(world, path, "sandbox_state_save_1500_texts_kept")) return 1;
  std::filesystem::remove_all(dir);
  return 0;
}
