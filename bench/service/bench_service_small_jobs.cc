// Small jobs at Reddit's pace: a 100- and a 300-comment replace + delete through the run ledger, as
// the page drives a live run, at Reddit's budget (1,000 requests per 600 s) with 200 ms answers,
// started early (5 s), in the middle (300 s) and late (590 s) in a rate window, each after the
// history load that comes before a run. Each figure is the run's time against the serial bound:
// the same run against a sandbox whose budget nothing can reach, measured side by side (budget
// 1.1). Every run has its own sandbox and service; the sandbox's clock is moved so that its
// window stands where the row says. Prints the ratios, the seconds, and any 429 answers.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_stack.h"

using namespace tidora::bench;

namespace {

constexpr int kWindowSeconds = 600;

struct JobRun {
  int comments = 0;
  int point_s = -1;  // seconds into the window at the start; -1 for the serial bound
  double seconds = -1;
  int limited = 0;
  std::string error;
};

double epoch_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Loads the account's comments, registers a replace + delete of the first `comments` of them in
// the ledger and drives it item by item; answers the run's seconds.
double ledger_run(BenchStack& stack, int comments, std::string* error) {
  auto& service = stack.service();
  auto items = service.get("/api/reddit/items?limit=100&pages=15&type=comment");
  if (items.status != 200 || static_cast<int>(items.body["items"].size()) < comments) {
    *error = "listing failed: " + items.text.substr(0, 200);
    return -1;
  }
  nlohmann::json chosen = nlohmann::json::array();
  for (int i = 0; i < comments; ++i) chosen.push_back(items.body["items"][static_cast<size_t>(i)]);
  nlohmann::json job = {{"id", "job-small"},
                        {"action", "editDelete"},
                        {"dryRun", false},
                        {"archiveFirst", false},
                        {"replacementText", "Removed by Tidora."},
                        {"filters", {{"service", "reddit"}, {"accountId", items.body.value("accountId", "")}}}};
  auto began = Clock::now();
  auto reg = service.post("/api/ledger/runs", nlohmann::json{{"job", job}, {"items", chosen}}.dump());
  if (reg.status != 200) {
    *error = "register: " + reg.text.substr(0, 200);
    return -1;
  }
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];
  for (int position = 0; position < comments; ++position) {
    std::string item = run + "/items/" + std::to_string(position);
    auto edit = service.post_json(item + "/edit", {{"driver", driver}, {"text", "Removed by Tidora."}});
    auto del = service.post_json(item + "/delete", {{"driver", driver}});
    if (edit.status != 200 || del.status != 200) {
      *error = "item " + std::to_string(position) + ": " + edit.text.substr(0, 120) + " " + del.text.substr(0, 120);
      return -1;
    }
  }
  return ms_since(began) / 1000.0;
}

void measure(JobRun& job, int port) {
  tidora::sandbox::Options options;
  options.items = 1500;
  options.delay_ms = 200;
  options.window_seconds = kWindowSeconds;
  options.budget = job.point_s < 0 ? 1000000 : 1000;
  if (job.point_s >= 0) {
    // The sandbox's clock runs with the system's, moved so that the run starts `point_s` into a
    // window (the sign-in and the load come a few seconds before).
    double now = epoch_now();
    double into = std::fmod(now, kWindowSeconds);
    double shift = std::fmod(job.point_s - 4.0 - into + 2.0 * kWindowSeconds, kWindowSeconds);
    options.clock = [shift] { return epoch_now() + shift; };
  }
  BenchStack stack(options, port);
  if (!stack.start(&job.error)) return;
  job.seconds = ledger_run(stack, job.comments, &job.error);
  for (const auto& r : stack.request_log())
    if (r["status"] == 429) ++job.limited;
}

}  // namespace

int main() {
  int port = env_int("TIDORA_BENCH_PORT", 18282) + 20;
  std::vector<JobRun> jobs;
  for (int comments : {100, 300})
    for (int point : {-1, 5, 300, 590}) {
      JobRun job;
      job.comments = comments;
      job.point_s = point;
      jobs.push_back(job);
    }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i)
    threads.emplace_back([&, i] { measure(jobs[i], port + static_cast<int>(i)); });
  for (auto& t : threads) t.join();

  int limited = 0;
  bool failed = false;
  for (const auto& job : jobs) {
    if (!job.error.empty()) {
      std::fprintf(stderr, "%d comments from %d s: %s\n", job.comments, job.point_s, job.error.c_str());
      failed = true;
    }
    limited += job.limited;
  }
  if (failed) return 1;
  for (const auto& job : jobs) {
    if (job.point_s < 0) {
      std::printf("reddit_small_job_%d_serial_seconds %.2f s\n", job.comments, job.seconds);
      continue;
    }
    const JobRun* bound = nullptr;
    for (const auto& other : jobs)
      if (other.comments == job.comments && other.point_s < 0) bound = &other;
    std::printf("reddit_small_job_%d_at_%ds_seconds %.2f s\n", job.comments, job.point_s, job.seconds);
    std::printf("reddit_small_job_%d_at_%ds_ratio %.3f ratio\n", job.comments, job.point_s,
                job.seconds / bound->seconds);
  }
  std::printf("reddit_small_job_429_count %d count\n", limited);
  return 0;
}
