// The route table: every endpoint of the service in one place, each a thin handler over the
// components in RouteDeps (owned by the App, which outlives the server).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/components_fwd.h"
#include "http/api_server.h"
#include "http/schedule_handlers.h"
#include "store/history_handle.h"

namespace tidora::service::http {

struct RouteDeps {
  Clock* clock = nullptr;
  store::HistoryHandle* history = nullptr;
  reddit::RedditAccounts* accounts = nullptr;
  signin::SigninFlow* signin = nullptr;
  discord::DiscordConnector* discord = nullptr;
  inventory::Importer* importer = nullptr;
  // The page a sign-in in the person's browser or window ends on.
  std::function<std::string(const std::string& title, const std::string& message)> signin_page;
  // Writes or removes the start with no window that runs due schedules; unset in tests without one.
  BackgroundStart background_start;
};

std::vector<Route> make_routes(const RouteDeps& deps);

}  // namespace tidora::service::http
