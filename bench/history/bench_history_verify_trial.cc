// The whole history, end to end, against a sandbox of 20,000 items: its data export imported and
// read back, the history loaded (every live item once, nothing invented), a replace + delete over
// every live item through the run ledger, the read-back after the run (every change verified),
// and, after the sandbox has brought a share of the deleted items back, "Check again" (exactly
// those found). Prints the counts as figures; the budgets hold them at exact.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "bench_stack.h"
#include "reddit/oauth.h"

using namespace tidora;
using nlohmann::json;

namespace {

std::atomic<double> sandbox_offset{0};

json wait_until(service::testing::ServiceProcess& service, const std::string& path, const std::string& member,
                const std::vector<std::string>& ends, int timeout_s) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  json last;
  while (std::chrono::steady_clock::now() < until) {
    last = service.get(path).body;
    const std::string state = last.value(member, "");
    if (std::find(ends.begin(), ends.end(), state) != ends.end()) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::fprintf(stderr, "timed out waiting at %s: %s\n", path.c_str(), last.dump().substr(0, 300).c_str());
  return last;
}

std::set<std::string> sandbox_names(sandbox::Sandbox& box, bool deleted) {
  httplib::Client client("127.0.0.1", box.port());
  client.set_read_timeout(120, 0);
  std::set<std::string> out;
  for (const auto& item : json::parse(client.Get("/__sandbox/items")->body)) {
    if (item.value("deleted", false) == deleted) out.insert(item["name"].get<std::string>());
  }
  return out;
}

}  // namespace

int main() {
  const int port = bench::env_int("TIDORA_BENCH_PORT", 18284);
  sandbox::Options o;
  o.items = bench::env_int("TIDORA_BENCH_TRIAL_ITEMS", 20000);
  o.budget = 100000000;
  o.clock = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
           sandbox_offset.load();
  };
  bench::BenchStack stack(o, port);
  std::string error;
  if (!stack.start(&error)) {
    std::fprintf(stderr, "trial: %s\n", error.c_str());
    return 1;
  }
  auto& service = stack.service();
  auto& box = stack.sandbox();

  // The export, sent in slices as the page sends it, then read back from Reddit.
  httplib::Client sandbox_client("127.0.0.1", box.port());
  sandbox_client.set_read_timeout(300, 0);
  const std::string zip = sandbox_client.Get("/__sandbox/export.zip")->body;
  auto started = service.post_json("/api/reddit/import/start",
                                   {{"files", json::array({{{"name", "export.zip"}, {"size", zip.size()}}})}});
  const auto id = started.body["importId"].get<std::int64_t>();
  for (std::size_t at = 0; at < zip.size(); at += 4 * 1024 * 1024) {
    service.post_json("/api/reddit/import/slice", {{"importId", id},
                                                   {"file", 0},
                                                   {"offset", at},
                                                   {"data", service::reddit::base64(zip.substr(at, 4 * 1024 * 1024))}});
  }
  service.post_json("/api/reddit/import/finish", {{"importId", id}});
  if (wait_until(service, "/api/reddit/import/status", "phase", {"done", "failed"}, 900).value("phase", "") != "done")
    return 1;

  // The load: every live item once, nothing invented.
  const std::set<std::string> live = sandbox_names(box, false);
  auto load = service.get("/api/reddit/items?limit=100&pages=10&type=all");
  std::set<std::string> found;
  std::size_t duplicated = 0, invented = 0;
  json items = json::array();
  for (const auto& item : load.body["items"]) {
    const std::string name = item["id"];
    if (!found.insert(name).second) ++duplicated;
    if (!live.count(name)) ++invented;
    items.push_back(item);
  }
  std::size_t live_found = 0;
  for (const auto& name : live) live_found += found.count(name);
  std::fprintf(stderr, "trial: %zu live items on the sandbox, %zu loaded (%zu only from the export)\n", live.size(),
               found.size(), static_cast<std::size_t>(load.body.value("exportOnly", 0)));
  std::printf("trial_live_found_pct %.2f %%\n",
              100.0 * static_cast<double>(live_found) / static_cast<double>(live.size()));
  std::printf("trial_invented %zu count\n", invented);
  std::printf("trial_duplicated %zu count\n", duplicated);

  // A share of the deletes will come back a minute after they are made.
  httplib::Client faults("127.0.0.1", box.port());
  faults.Post("/__sandbox/faults", json{{"reappearPercent", 5}, {"reappearAfterSeconds", 60}}.dump(),
              "application/json");

  // Replace + delete over every loaded item through the ledger.
  json job = {{"id", "trial"},
              {"action", "editDelete"},
              {"dryRun", false},
              {"replacementText", "Removed by Tidora."},
              {"filters", {{"service", "reddit"}, {"accountId", items[0]["accountId"]}}}};
  // The service's resident memory through the registration and the run, sampled as it works.
  std::atomic<bool> running{true};
  std::atomic<long> rss_max_kb{0};
  struct Sampler {
    std::atomic<bool>& running;
    std::thread thread;
    ~Sampler() {
      running = false;
      if (thread.joinable()) thread.join();
    }
  } sampler{running, std::thread([&] {
              while (running) {
                rss_max_kb = std::max(rss_max_kb.load(), bench::rss_kb(service.pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
            })};
  const long rss_before_run = bench::rss_kb(service.pid());
  // Registered in pieces of 5,000 items, as the page registers a run.
  auto draft = service.post_json("/api/ledger/drafts", {{"job", job}, {"total", items.size()}});
  const std::string drafts = "/api/ledger/drafts/" + std::to_string(draft.body.value("draftId", 0));
  for (std::size_t from = 0; from < items.size(); from += 5000) {
    json piece = json::array();
    for (std::size_t i = from; i < std::min(items.size(), from + 5000); ++i) piece.push_back(items[i]);
    service.post_json(drafts + "/items", {{"from", from}, {"items", piece}});
  }
  auto reg = service.post_json(drafts + "/register", json::object());
  if (reg.status != 200) {
    std::fprintf(stderr, "trial: register %s\n", reg.text.substr(0, 300).c_str());
    return 1;
  }
  const std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  const std::string driver = reg.body["driver"];
  std::size_t changed = 0, skipped = 0;
  const auto run_began = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = run + "/items/" + std::to_string(i);
    auto edit = service.post_json(item + "/edit", {{"driver", driver}, {"text", "Removed by Tidora."}});
    if (edit.status == 422) {
      ++skipped;  // a link or image post has no text; the run leaves it
      continue;
    }
    if (edit.status != 200 || service.post_json(item + "/delete", {{"driver", driver}}).status != 200) {
      std::fprintf(stderr, "trial: item %zu: %s\n", i, edit.text.substr(0, 200).c_str());
      return 1;
    }
    ++changed;
  }
  service.post_json(run + "/finish", {{"driver", driver}, {"summary", json::object()}});
  running = false;
  sampler.thread.join();
  std::printf("trial_service_rss_before_run %.1f MB\n", static_cast<double>(rss_before_run) / 1024);
  std::printf("trial_service_rss_during_run_max %.1f MB\n", static_cast<double>(rss_max_kb.load()) / 1024);
  std::fprintf(stderr, "trial: run over %zu items: %zu replaced and deleted, %zu not editable, %.0f s\n", items.size(),
               changed, skipped, bench::ms_since(run_began) / 1000);

  // The read-back after the run.
  const std::string verify = "/api/verify/" + run.substr(std::string("/api/ledger/").size());
  service.post_json(verify, json::object());
  const auto verify_began = std::chrono::steady_clock::now();
  json verified = wait_until(service, verify, "state", {"done", "failed"}, 900);
  std::fprintf(stderr, "trial: read-back %s in %.1f s\n", verified.dump().c_str(),
               bench::ms_since(verify_began) / 1000);
  std::printf("trial_verified_pct %.2f %%\n",
              100.0 * verified.value("verified", 0.0) / std::max(1.0, static_cast<double>(changed)));
  std::printf("trial_still_visible %d count\n", verified.value("stillVisible", 0) + verified.value("unchanged", 0));

  // A minute later: the items the sandbox brought back, and what "Check again" finds.
  sandbox_offset = 61;
  std::set<std::string> changed_names;
  for (const auto& item : items) changed_names.insert(item["id"].get<std::string>());
  std::set<std::string> back;
  for (const auto& name : sandbox_names(box, false)) {
    if (changed_names.count(name) && live.count(name)) back.insert(name);
  }
  // Items the run skipped (not editable) were never deleted: they are not "back".
  std::set<std::string> never_deleted;
  for (std::int64_t from = 0;;) {
    auto page = service.get(run + "/items?which=skipped&limit=5000&from=" + std::to_string(from));
    for (const auto& entry : page.body["items"]) never_deleted.insert(entry["itemId"].get<std::string>());
    if (page.body["next"].is_null()) break;
    from = page.body["next"].get<std::int64_t>();
  }
  for (const auto& name : never_deleted) back.erase(name);
  service.post_json("/api/verify/check-again", json::object());
  json check = wait_until(service, "/api/verify/check-again", "state", {"done", "failed"}, 900);
  std::set<std::string> listed;
  for (std::size_t from = 0;;) {
    auto page = service.get("/api/verify/check-again/items?limit=5000&from=" + std::to_string(from));
    for (const auto& entry : page.body["items"]) listed.insert(entry["itemId"].get<std::string>());
    if (page.body["next"].is_null()) break;
    from = page.body["next"].get<std::size_t>();
  }
  std::size_t missed = 0, extra = 0;
  for (const auto& name : back) missed += !listed.count(name);
  for (const auto& name : listed) extra += !back.count(name);
  std::fprintf(stderr, "trial: check again read %d items: %zu came back on the sandbox, %zu listed\n",
               check.value("checked", 0), back.size(), listed.size());
  std::printf("trial_check_again_missed %zu count\n", missed);
  std::printf("trial_check_again_extra %zu count\n", extra);
  return 0;
}
