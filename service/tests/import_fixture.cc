/*
 * Drives an import through the service's HTTP endpoints: start with names and sizes, slices in
 * order, finish, then polling until the phase is "done" or "failed". Refusals at start or during
 * slices come back as JSON for the caller to check. The service must already be running.
 */
#include "tests/import_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "reddit/oauth.h"

namespace tidora::service::testing {

using nlohmann::json;

sandbox::Options ImportFixture::options(int items) {
  sandbox::Options o;
  o.budget = 100000;
  o.items = items;
  return o;
}

json ImportFixture::import_files(const Files& files, std::size_t slice) {
  json chosen = json::array();
  for (const auto& [name, bytes] : files) chosen.push_back({{"name", name}, {"size", bytes.size()}});
  auto started = service_->post_json("/api/reddit/import/start", {{"files", chosen}});
  if (started.status != 200) return {{"refused", started.status}, {"error", started.body.value("error", started.text)}};
  const auto id = started.body["importId"].get<std::int64_t>();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& bytes = files[i].second;
    // Starts at the count the service reports as received, so a skipped 8-byte .DS_Store reported
    // as 8 sends nothing. `slice` must be above zero, or `at` never advances.
    for (std::size_t at = started.body["files"][i]["received"].get<std::size_t>(); at < bytes.size(); at += slice) {
      // As the page sends a slice: its bytes as the body, its place in the address.
      auto sent = service_->post("/api/reddit/import/slice?importId=" + std::to_string(id) +
                                     "&file=" + std::to_string(i) + "&offset=" + std::to_string(at),
                                 bytes.substr(at, slice), {{"Content-Type", "application/octet-stream"}});
      if (sent.status != 200) return {{"refused", sent.status}, {"error", sent.body.value("error", sent.text)}};
    }
  }
  auto finished = service_->post_json("/api/reddit/import/finish", {{"importId", id}});
  EXPECT_EQ(finished.status, 200) << finished.text;
  return wait_for_import();
}

json ImportFixture::wait_for_import() {
  // 1200 waits of 50 ms allow about a minute plus request time; after that the test fails and gets
  // a null JSON.
  for (int i = 0; i < 1200; ++i) {
    auto status = service_->get("/api/reddit/import/status");
    const std::string phase = status.body.value("phase", "");
    if (phase == "done" || phase == "failed") return status.body;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the import did not finish";
  return {};
}

double ImportFixture::peak_rss_mb() const {
  std::ifstream status("/proc/" + std::to_string(service_->pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel's high-water mark in kB since the process started, so one late reading covers
    // earlier imports; 65536 kB gives 64.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

}  // namespace tidora::service::testing
