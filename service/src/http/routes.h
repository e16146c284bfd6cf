// The route table: every endpoint of the service in one place, each a thin handler over the
// components in RouteDeps (built and owned by the App, which outlives the server). It only routes:
// it builds and starts nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "actions/item_change.h"
#include "core/clock.h"
#include "discord/discord_connector.h"
#include "http/api_server.h"
#include "http/schedule_handlers.h"
#include "inventory/importer.h"
#include "ledger/run_ledger.h"
#include "reddit/reddit_account.h"
#include "signin/signin_flow.h"
#include "store/history_handle.h"
#include "verify/verifier.h"

namespace tidora::service::http {

struct RouteDeps {
  Clock* clock = nullptr;
  store::HistoryHandle* history = nullptr;
  reddit::RedditAccounts* accounts = nullptr;
  signin::SigninFlow* signin = nullptr;
  discord::DiscordConnector* discord = nullptr;
  inventory::Importer* importer = nullptr;
  ledger::RunLedger* ledger = nullptr;
  verify::Verifier* verifier = nullptr;
  actions::ItemChanger* item_changer = nullptr;
  // The page a sign-in in the person's browser or window ends on.
  std::function<std::string(const std::string& title, const std::string& message)> signin_page;
  // Writes or removes the start with no window that runs due schedules; unset in tests without one.
  BackgroundStart background_start;
};

std::vector<Route> make_routes(const RouteDeps& deps);

}  // namespace tidora::service::http
