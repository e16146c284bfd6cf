#include "sandbox.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <httplib.h>

#include "atomic_file.h"
#include "data_export.h"
#include "http_util.h"
#include "routes.h"
#include "state_file.h"
#include "state_saver.h"
#include "world.h"
#include "worlds.h"

namespace tidora::sandbox {
namespace {

bool is_inspection(const std::string& path) { return path.rfind("/__sandbox/", 0) == 0; }

// Long enough to fold a burst of edits into one write, short enough that a quit right after a
// change rarely races it (stop() saves anyway).
constexpr std::chrono::milliseconds kSaveDebounce{20};

// Takes the saved state back into `world` when the file holds one it can use. A missing file is
// a first start; any other refusal is said on standard error, and the file is left as it is until
// the first change overwrites it.
void load_state_file(World& world) {
  const std::string& path = world.options.state_file;
  const auto read = read_file(path);
  if (read.is_ok() && !read->has_value()) return;
  std::string why = read.is_ok() ? std::string() : read.status().message();
  std::lock_guard lock(world.mu);
  if (read.is_ok() && load_state(**read, world, &why)) return;
  std::fprintf(stderr, "reddit-sandbox: not using the state file %s: %s; starting from the seed.\n", path.c_str(),
               why.c_str());
}

}  // namespace

struct Sandbox::Impl {
  explicit Impl(const Options& options) : worlds(options) {}

  Worlds worlds;
  std::vector<std::unique_ptr<StateSaver>> savers;  // one per sample account, only with a state file
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> loop_ended{false};  // set by `thread` when the server's loop returns
  int port = 0;
  bool started = false;
};

Sandbox::Sandbox(Options options) : impl_(std::make_unique<Impl>(options)) {}

Sandbox::~Sandbox() { stop(); }

Status Sandbox::start() {
  Impl& s = *impl_;
  if (s.started) return Status::error(ErrorKind::kConflict, "The sandbox is already started.");
  Worlds& worlds = s.worlds;
  World& world = worlds.first();
  httplib::Server& server = s.server;

  if (!world.options.state_file.empty() && s.savers.empty()) {
    for (auto& each : worlds.all()) {
      World& w = *each;
      load_state_file(w);
      s.savers.push_back(std::make_unique<StateSaver>(
          w.options.state_file,
          [&w] {
            std::lock_guard lock(w.mu);
            return state_json(w);
          },
          kSaveDebounce));
      StateSaver* saver = s.savers.back().get();
      w.on_change = [saver] { saver->notify(); };
    }
  }
  for (auto& saver : s.savers) saver->start();

  // Hooks, in the order the server runs them: the injected delay before routing, the routes,
  // Reddit's 404 body for unknown paths, then the request log, then the answer is written.
  server.set_pre_routing_handler([&worlds](const httplib::Request& req, httplib::Response&) {
    form_thing().clear();
    if (!is_inspection(req.path)) {
      int delay = 0;
      {
        World& world = worlds.of_request(req);
        std::lock_guard lock(world.mu);
        delay = world.faults.delay_ms;
      }
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  add_auth_routes(server, worlds);
  add_api_routes(server, worlds);
  add_trace_routes(server, worlds);
  add_discord_routes(server, world);
  add_inspection_routes(server, worlds);
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (res.status != 404 || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    send_json(res, 404, {{"message", "Not Found"}, {"error", 404}});
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("", kJsonType);
  });
  // The log entry is made in the post-routing hook, which runs once the answer is final (after
  // the 404 body) and before it is written: a client that has its answer finds it in the log. The
  // server's logger would run only after the answer went out, so a client's next request could
  // read the log without it.
  // A write refused under HTTP 200 names why in `json.errors`; the log keeps the code, so a test
  // can tell an applied edit from a refused one.
  auto answer_error = [](const httplib::Response& res) -> std::string {
    if (res.body.find("\"errors\"") == std::string::npos) return "";
    auto body = nlohmann::json::parse(res.body, nullptr, false);
    if (!body.is_object() || !body.contains("json") || !body["json"].is_object()) return "";
    const auto& errors = body["json"].value("errors", nlohmann::json::array());
    if (!errors.is_array() || errors.empty() || !errors[0].is_array() || errors[0].empty() || !errors[0][0].is_string())
      return "";
    return errors[0][0].get<std::string>();
  };
  std::vector<StateSaver*> durable;
  if (world.options.save_before_answering)
    for (auto& saver : s.savers) durable.push_back(saver.get());
  server.set_post_routing_handler([&worlds, answer_error, durable](const httplib::Request& req,
                                                                   httplib::Response& res) {
    if (!is_inspection(req.path)) {
      World& world = worlds.of_request(req);
      std::lock_guard lock(world.mu);
      world.log.push_back(LoggedRequest{req.method, req.path, loggable_query(req), res.status, iso_time(world.now()),
                                        req.get_header_value("User-Agent"), form_thing(), answer_error(res)});
    }
    for (StateSaver* saver : durable) saver->flush();  // outside the world's lock, which the snapshot takes
  });
  server.set_payload_max_length(4 * 1024 * 1024);
  server.set_keep_alive_max_count(1000);

  const int requested = world.options.port;
  int bound = requested == 0 ? server.bind_to_any_port("127.0.0.1")
                             : (server.bind_to_port("127.0.0.1", requested) ? requested : -1);
  if (bound <= 0) {
    for (auto& saver : s.savers) saver->stop();
    return internal_error("Could not listen on 127.0.0.1:" + std::to_string(requested) + ".");
  }
  s.port = bound;
  s.started = true;
  s.loop_ended = false;
  s.thread = std::thread([&s] {
    s.server.listen_after_bind();
    s.loop_ended = true;
  });
  // stop() only takes effect once the loop runs, so wait for it however long a loaded machine
  // takes to schedule the thread; a loop that ends without running ends the wait too.
  while (!server.is_running() && !s.loop_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Status::ok();
}

int Sandbox::port() const { return impl_->port; }

std::string Sandbox::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void Sandbox::stop() {
  Impl& s = *impl_;
  if (!s.started) return;
  s.server.stop();
  if (s.thread.joinable()) s.thread.join();
  for (auto& saver : s.savers) saver->stop();
  s.started = false;
}

Status Sandbox::write_export(const std::string& path) {
  World& world = impl_->worlds.first();
  std::lock_guard lock(world.mu);
  world.revive_due();
  return write_export_zip(world.history, ExportOptions{}, path);
}

}  // namespace tidora::sandbox
