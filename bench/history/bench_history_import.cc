// The data-export import at scale, against sandboxes in this process and the real service:
// - reading and storing a 100,000-row export (budget 3 s): from "finish" until every row is stored;
// - reading items back with /api/info at the rate budget (budget 98 % of the allowed rate), over a
//   small window so the read-back spans several windows;
// - /api/reddit/items with 100,000 items in the inventory (budget 300 ms) and the service's memory
//   afterwards (budget 60 MB RSS). The load runs against a second sandbox of the same account with
//   a short history, so it measures the service's own work rather than 70 listing pages;
// - the service's peak memory over the 100,000-row import and its read-back, and over a 2 MB ZIP
//   that unpacks to one 2 GB field (budget 64 MB RSS each).
#include <httplib.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_stack.h"
#include "reddit/oauth.h"

using namespace tidora::bench;
using nlohmann::json;
using tidora::service::reddit::base64;
using Steady = std::chrono::steady_clock;

namespace {

// Sends the export; answers the moment "finish" was answered.
bool send_export(ServiceProcess& service, const std::string& zip, Steady::time_point* finished) {
  auto started = service.post_json("/api/reddit/import/start",
                                   {{"files", json::array({{{"name", "export.zip"}, {"size", zip.size()}}})}});
  if (started.status != 200) return false;
  const auto id = started.body["importId"].get<std::int64_t>();
  const std::size_t slice = 4 * 1024 * 1024;
  for (std::size_t at = 0; at < zip.size(); at += slice) {
    auto sent =
        service.post_json("/api/reddit/import/slice",
                          {{"importId", id}, {"file", 0}, {"offset", at}, {"data", base64(zip.substr(at, slice))}});
    if (sent.status != 200) return false;
  }
  if (service.post_json("/api/reddit/import/finish", {{"importId", id}}).status != 200) return false;
  *finished = Steady::now();
  return true;
}

json wait_phase(ServiceProcess& service, const std::vector<std::string>& phases, int timeout_s) {
  const auto until = Steady::now() + std::chrono::seconds(timeout_s);
  while (Steady::now() < until) {
    auto status = service.get("/api/reddit/import/status");
    const std::string phase = status.body.value("phase", "");
    if (std::find(phases.begin(), phases.end(), phase) != phases.end() || phase == "failed") return status.body;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return json{{"phase", "timeout"}};
}

// A ZIP whose comments.csv is one quoted field of `field_mb` MB, written a megabyte at a time.
std::string one_field_zip(int field_mb) {
  char path[] = "/tmp/bench-bomb-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  zipFile z = zipOpen64(path, APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  zipOpenNewFileInZip64(z, "comments.csv", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0);
  const std::string head = "id,parent,body\nc1,t3_x,\"", megabyte(1 << 20, 'a');
  zipWriteInFileInZip(z, head.data(), static_cast<unsigned>(head.size()));
  for (int i = 0; i < field_mb; ++i) zipWriteInFileInZip(z, megabyte.data(), static_cast<unsigned>(megabyte.size()));
  zipWriteInFileInZip(z, "\"\n", 2);
  zipCloseFileInZip(z);
  zipClose(z, nullptr);
  std::FILE* f = std::fopen(path, "rb");
  std::string bytes;
  char block[65536];
  for (std::size_t n; f && (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
  if (f) std::fclose(f);
  std::remove(path);
  return bytes;
}

double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// A sandbox with a history of `items` and `budget` requests per `window` seconds as Reddit.
tidora::sandbox::Options history_of(int items, int budget, int window) {
  tidora::sandbox::Options o;
  o.items = items;
  o.budget = budget;
  o.window_seconds = window;
  return o;
}

// Starts `stack`; prints why on stderr when it does not start.
bool start_or_say(BenchStack& stack) {
  std::string error;
  if (stack.start(&error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

std::string fetch_export(tidora::sandbox::Sandbox& box) {
  httplib::Client client("127.0.0.1", box.port());
  client.set_read_timeout(300, 0);
  auto res = client.Get("/__sandbox/export.zip");
  return res && res->status == 200 ? res->body : std::string();
}

}  // namespace

int main() {
  const int port = env_int("TIDORA_BENCH_PORT", 18283);
  const int rows = env_int("TIDORA_BENCH_EXPORT_ROWS", 100000);

  // 1 and 3: a 100,000-item history read back with room to spare, then the union.
  TempDir big_dir;
  {
    BenchStack big(history_of(rows, 10000000, 600), port, big_dir.path());
    if (!start_or_say(big)) return 1;
    ServiceProcess& service = big.service();
    const std::string zip = fetch_export(big.sandbox());
    std::fprintf(stderr, "export: %.1f MB zipped\n", static_cast<double>(zip.size()) / 1e6);
    Steady::time_point finished;
    if (!send_export(service, zip, &finished)) return 1;
    auto read = wait_phase(service, {"hydrating", "done"}, 120);
    const double parse_s = seconds_since(finished);
    if (read.value("phase", "") == "failed" || read.value("phase", "") == "timeout") {
      std::fprintf(stderr, "import: %s\n", read.dump().c_str());
      return 1;
    }
    std::printf("history_export_read_store_100k %.0f ms\n", parse_s * 1000);
    auto done = wait_phase(service, {"done"}, 1800);
    if (done.value("phase", "") != "done") {
      std::fprintf(stderr, "read-back: %s\n", done.dump().c_str());
      return 1;
    }
    std::printf("history_import_100k_peak_rss %.1f MB\n", static_cast<double>(peak_rss_kb(service.pid())) / 1024.0);
  }
  {
    // A small ZIP that unpacks to one 2 GB field: refused, and nothing held meanwhile.
    BenchStack bombed(history_of(50, 10000000, 600), port);
    if (!start_or_say(bombed)) return 1;
    ServiceProcess& service = bombed.service();
    const std::string zip = one_field_zip(2048);
    std::fprintf(stderr, "one 2 GB field: %.1f MB zipped\n", static_cast<double>(zip.size()) / 1e6);
    Steady::time_point finished;
    if (!send_export(service, zip, &finished)) return 1;
    auto ended = wait_phase(service, {"done"}, 300);
    std::fprintf(stderr, "one 2 GB field: %s\n", ended.value("error", ended.value("phase", "")).c_str());
    std::printf("history_import_bomb_peak_rss %.1f MB\n", static_cast<double>(peak_rss_kb(service.pid())) / 1024.0);
  }
  {
    // The same account on a sandbox with a short history: the load is the inventory's.
    BenchStack small(history_of(50, 10000000, 600), port, big_dir.path());
    if (!start_or_say(small)) return 1;
    ServiceProcess& service = small.service();
    // Timed to the answer's last byte, unparsed: the figure is the service's.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    const httplib::Headers headers = app_headers(port);
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
      const auto began = Steady::now();
      auto res = client.Get("/api/reddit/items?limit=100&pages=10&type=all", headers);
      ms.push_back(seconds_since(began) * 1000);
      if (!res || res->status != 200) {
        std::fprintf(stderr, "items: %s\n", res ? res->body.substr(0, 200).c_str() : "no answer");
        return 1;
      }
      bytes = res->body.size();
    }
    std::sort(ms.begin(), ms.end());
    const auto items = service.get("/api/reddit/items?limit=100&pages=10&type=all");
    std::fprintf(stderr, "items answered: %zu (%.1f MB)\n", items.body["items"].size(),
                 static_cast<double>(bytes) / 1e6);
    std::printf("history_items_with_100k_inventory %.0f ms\n", ms[ms.size() / 2]);
    std::printf("history_items_100k_rss %.1f MB\n", static_cast<double>(rss_kb(service.pid())) / 1024.0);
  }

  // 2: the read-back's pace against a small window: 20,000 items, 200 requests at 40 per 4 s.
  {
    const int budget = env_int("TIDORA_BENCH_BUDGET", 40), window = env_int("TIDORA_BENCH_WINDOW", 4);
    BenchStack paced(history_of(20000, budget, window), port);
    if (!start_or_say(paced)) return 1;
    ServiceProcess& service = paced.service();
    const std::string zip = fetch_export(paced.sandbox());
    Steady::time_point finished;
    if (!send_export(service, zip, &finished)) return 1;
    auto done = wait_phase(service, {"done"}, 600);
    if (done.value("phase", "") != "done") {
      std::fprintf(stderr, "paced read-back: %s\n", done.dump().c_str());
      return 1;
    }
    // From the sandbox's log: the read-backs in the whole rate-limit windows between the first and
    // the last one (windows are aligned to the epoch, so to the time of day for these lengths).
    int limited = 0;
    std::vector<double> times;
    for (const auto& r : paced.request_log()) {
      limited += r["status"] == 429;
      if (r["path"] != "/api/info") continue;
      const std::string t = r["time"];  // 2026-12-18T21:30:00.123Z
      times.push_back(std::stoi(t.substr(11, 2)) * 3600.0 + std::stoi(t.substr(14, 2)) * 60.0 +
                      std::stod(t.substr(17, 6)));
    }
    if (times.size() < 2) return 1;
    const double from = std::ceil(times.front() / window) * window, to = std::floor(times.back() / window) * window;
    const auto inside = std::count_if(times.begin(), times.end(), [&](double t) { return t >= from && t < to; });
    const double rate = to > from ? static_cast<double>(inside) / (to - from) : 0;
    const double allowed = static_cast<double>(budget) / window;
    std::printf("history_readback_rate %.2f req/s\n", rate);
    std::printf("history_readback_rate_use_pct %.1f %%\n", 100.0 * rate / allowed);
    std::printf("history_readback_429 %d count\n", limited);
  }
  return 0;
}
