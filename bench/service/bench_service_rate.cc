// A 300-item replace-then-delete run against the sandbox's rate limit (budget: at least 95 % of
// the allowed request rate, and no 429). The sandbox runs in this process with a small window so
// the run spans several windows; the service signs in to it, loads 300 comments and replaces then
// deletes each, one request at a time as the UI's runner does.
#include <signal.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "net/http_client.h"
#include "sandbox.h"
#include "tests/service_process.h"

using namespace tidora::service;
using namespace tidora::service::testing;

namespace {

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> out;
  auto q = url.find('?');
  std::string rest = q == std::string::npos ? "" : url.substr(q + 1);
  size_t pos = 0;
  while (pos < rest.size()) {
    auto amp = rest.find('&', pos);
    std::string pair = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    out[net::form_decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : net::form_decode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return out;
}

}  // namespace

int main() {
  int port = env_int("TIDORA_BENCH_PORT", 18282);
  tidora::sandbox::Options options;
  options.budget = env_int("TIDORA_BENCH_BUDGET", 100);
  options.window_seconds = env_int("TIDORA_BENCH_WINDOW", 10);
  options.redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/api/auth/reddit/callback";
  tidora::sandbox::Sandbox box(options);
  std::string error;
  if (const tidora::Status started = box.start(); !started.is_ok()) {
    std::fprintf(stderr, "sandbox: %s\n", started.message().c_str());
    return 1;
  }
  TempDir dir;
  ServiceProcess service(dir.path(), {{"TIDORA_REDDIT_CLIENT_ID", options.client_id},
                                      {"TIDORA_REDDIT_REDIRECT_URI", options.redirect_uri},
                                      {"TIDORA_REDDIT_AUTH_BASE", box.base_url()},
                                      {"TIDORA_REDDIT_API_BASE", box.base_url()}});
  if (!service.start_on(port, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // Sign in: the consent form posted as the Allow button would, then the callback.
  auto start = service.post("/api/auth/reddit/start", "{}");
  auto q = query_of(start.body.value("url", ""));
  std::vector<std::pair<std::string, std::string>> form;
  for (const char* key : {"client_id", "response_type", "state", "redirect_uri", "duration", "scope"}) form.emplace_back(key, q[key]);
  form.emplace_back("answer", "allow");
  httplib::Client sandbox_client("127.0.0.1", box.port());
  auto consent = sandbox_client.Post("/api/v1/authorize", net::form_body(form), "application/x-www-form-urlencoded");
  if (!consent || consent->status != 302) {
    std::fprintf(stderr, "consent failed\n");
    return 1;
  }
  std::string back = consent->get_header_value("Location");
  httplib::Client service_client("127.0.0.1", port);
  service_client.Get(back.substr(back.find("/api/")));
  auto items = service.get("/api/reddit/items?limit=100&pages=3&type=comment");
  if (items.status != 200 || items.body["items"].size() < 300) {
    std::fprintf(stderr, "listing failed: %s\n", items.text.substr(0, 200).c_str());
    return 1;
  }

  auto began = std::chrono::steady_clock::now();
  int failures = 0;
  for (size_t i = 0; i < 300; ++i) {
    std::string thing = items.body["items"][i]["id"];
    if (service.post_json("/api/reddit/edit", {{"thingId", thing}, {"text", "Removed by Tidora."}}).status != 200) ++failures;
    if (service.post_json("/api/reddit/delete", {{"thingId", thing}}).status != 200) ++failures;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  int limited = 0, run_requests = 0;
  auto log = sandbox_client.Get("/__sandbox/requests");
  for (const auto& r : nlohmann::json::parse(log->body)) {
    if (r["status"] == 429) ++limited;
    if (r["path"] == "/api/editusertext" || r["path"] == "/api/del") ++run_requests;
  }
  double allowed = static_cast<double>(options.budget) / options.window_seconds;
  double rate = run_requests / seconds;
  std::printf("reddit_run_request_rate %.2f req/s\n", rate);
  std::printf("reddit_run_allowed_rate %.2f req/s\n", allowed);
  std::printf("reddit_run_rate_use_pct %.1f %%\n", 100.0 * rate / allowed);
  std::printf("reddit_run_429_count %d count\n", limited);
  std::printf("reddit_run_failed_steps %d count\n", failures);
  service.stop(SIGTERM);
  return 0;
}
