#include "app/app.h"

#include <cstdio>

#include "http/api_server.h"
#include "http/routes.h"
#include "store/history_store.h"

#ifndef TIDORA_DEFAULT_REDDIT_CLIENT_ID
#define TIDORA_DEFAULT_REDDIT_CLIENT_ID ""
#endif

namespace tidora::service {

// Large enough for a 10,000-item run with saved copies, changed copies and logs.
constexpr size_t kMaxBodyBytes = 64u * 1024u * 1024u;
constexpr const char* kDatabaseFile = "tidora-history.sqlite3";

class SandboxHost {};

App::~App() = default;

Result<std::unique_ptr<App>> App::create(const std::string& entry, const std::string& process_dir,
                                         const std::map<std::string, std::string>& env) {
  std::unique_ptr<App> app(new App());
  auto folder = ServiceFolder::open(entry);
  if (!folder.is_ok()) return folder.status();
  app->folder_ = std::move(*folder);
  auto config = load_config(env, process_dir, TIDORA_DEFAULT_REDDIT_CLIENT_ID);
  if (!config.is_ok()) return config.status();
  app->config_ = std::move(*config);
  for (const auto& w : app->config_.warnings) std::fprintf(stderr, "tidora-api: %s\n", w.c_str());
  app->clock_ = make_system_clock();

  auto history = store::HistoryStore::open(process_dir + "/" + kDatabaseFile);
  if (!history.is_ok()) return history.status();
  app->history_ = std::move(*history);

  http::RouteDeps deps;
  deps.config = &app->config_;
  deps.folder = &app->folder_;
  deps.clock = app->clock_.get();
  deps.history = app->history_.get();
  http::OriginPolicy policy(app->config_.port, app->config_.allowed_origins());
  app->server_ = std::make_unique<http::ApiServer>(policy, kMaxBodyBytes, http::make_routes(deps));
  if (auto s = app->server_->bind(app->config_.port); !s.is_ok()) return s;
  std::fprintf(stdout, "Tidora API listening on %s\n", app->config_.own_base().c_str());
  std::fflush(stdout);
  return app;
}

void App::serve() { server_->serve(); }
void App::stop() { server_->stop(); }
void App::shutdown() {}

}  // namespace tidora::service
