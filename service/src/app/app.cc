/*
 * Builds the whole service in one pass, in the order its parts depend on each other: private
 * folder, configuration, the sandbox if asked for, then the stores, the accounts, the workers that
 * read through them, the sign-in providers and last the HTTP server. Parts borrow each other by
 * reference or raw pointer while App owns them, so both the order of building and the order of the
 * members matter. The first failure ends the build and is returned.
 */
#include "app/app.h"

#include <cstdio>

#include "actions/item_change.h"
#include "app/background_start.h"
#include "app/private_files.h"
#include "app/sandbox_host.h"
#include "browser/browser_opener.h"
#include "discord/discord_connector.h"
#include "http/api_server.h"
#include "http/routes.h"
#include "inventory/importer.h"
#include "inventory/inventory_hooks.h"
#include "ledger/run_ledger.h"
#include "net/http_client.h"
#include "reddit/reddit_accounts.h"
#include "secrets/secret_store.h"
#include "signin/signin_flow.h"
#include "store/history_handle.h"
#include "verify/verifier.h"

#ifndef TIDORA_DEFAULT_REDDIT_CLIENT_ID
// Used when the build defines no client id of its own; load_config gets it as the fallback
// argument.
#define TIDORA_DEFAULT_REDDIT_CLIENT_ID ""
#endif

namespace tidora::service {
namespace {

// Large enough for a 10,000-item run with saved copies, changed copies and logs.
constexpr size_t kMaxBodyBytes = 64u * 1024u * 1024u;
constexpr const char* kDatabaseFile = "tidora-history.sqlite3";
// The demo's sandbox history and tokens; sample data only, never a real account's.
constexpr const char* kSandboxStateFile = "sandbox-state.json";
constexpr const char* kSandboxClientId = "tidora-sandbox";

// The verifier's side of the accounts: who the page shows, /api/info through each account's
// pacer, and the inventory told of items that came back.
verify::Verifier::Reddit verifier_reddit(reddit::RedditAccounts& accounts, inventory::Importer& importer) {
  // The importer is captured by reference, so it has to outlive the verifier that holds this
  // callback.
  return {inventory::account_reads(accounts),
          [&importer](const std::string& user, const std::string& fullname) { importer.item_changed(user, fullname); }};
}

}  // namespace

// Defined here, where the parts' full types are included, because unique_ptr cannot delete a type
// that is only declared. Members go in reverse order of declaration, so the server goes first and
// the parts its handlers borrow follow.
App::~App() = default;

Result<std::unique_ptr<App>> App::create(const std::string& entry, const std::string& process_dir,
                                         const std::map<std::string, std::string>& env) {
  // Comes before anything is written, so that the database, imports and sandbox state created
  // below fall under it.
  keep_new_files_private();
  make_folder_private(process_dir);
  // The constructor is private, so make_unique cannot reach it. An early return below destroys
  // whatever has been built so far.
  std::unique_ptr<App> app(new App());
  auto folder = ServiceFolder::open(entry);
  if (!folder.is_ok()) return folder.status();
  app->folder_ = std::move(*folder);
  auto config = load_config(env, process_dir, TIDORA_DEFAULT_REDDIT_CLIENT_ID);
  if (!config.is_ok()) return config.status();
  app->config_ = std::move(*config);
  // A reference, not a copy: the sandbox branch rewrites the Reddit settings in place, and the
  // options built further down must see them.
  Config& c = app->config_;
  for (const auto& w : c.warnings) std::fprintf(stderr, "tidora-api: %s\n", w.c_str());

  if (c.reddit_sandbox) {
    // The sandbox is started with the redirect address, so this is settled first; an address given
    // explicitly is kept.
    if (!c.redirect_uri_explicit) c.reddit_redirect_uri = c.own_base() + "/api/auth/reddit/callback";
    auto sandbox = SandboxHost::start(kSandboxClientId, c.reddit_redirect_uri, process_dir + "/" + kSandboxStateFile);
    if (!sandbox.is_ok()) return sandbox.status();
    app->sandbox_ = std::move(*sandbox);
    c.reddit_client_id = kSandboxClientId;
    c.reddit_client_id_source = "sandbox";
    // Sign-in and API calls both go to the sandbox's own address, known only once it has started.
    c.reddit_auth_base = c.reddit_api_base = app->sandbox_->base_url();
    std::fprintf(stdout, "Sandbox mode: Reddit is the local sandbox at %s\n", app->sandbox_->base_url().c_str());
  }

  app->clock_ = make_system_clock();
  app->http_client_ = net::make_curl_client();
  // Any value but "memory" selects the system's store.
  app->secrets_ = c.secret_store == "memory" ? secrets::make_memory_store() : secrets::make_system_store();

  app->history_ = std::make_unique<store::HistoryHandle>(process_dir + "/" + kDatabaseFile);

  app->reddit_ =
      std::make_unique<reddit::RedditAccounts>(reddit_options(c), *app->http_client_, *app->clock_, *app->secrets_);
  // Takes the history and the account reads, so both exist by now; imports get their own folder
  // beside the database.
  app->importer_ = std::make_unique<inventory::Importer>(
      process_dir + "/imports", process_dir + "/" + kDatabaseFile, *app->history_, *app->clock_,
      inventory::account_reads(*app->reddit_), std::chrono::seconds(c.import_idle_seconds));
  // Connected before either side starts, so no work begins without the hooks in place.
  inventory::connect_inventory(*app->reddit_, *app->importer_);
  app->reddit_->start();
  app->importer_->start();
  // The ledger keeps its driver leases in memory, for the server's life; the verifier's worker
  // reads back what ended runs changed.
  app->ledger_ = std::make_unique<ledger::RunLedger>(*app->history_, *app->clock_);
  app->verifier_ =
      std::make_unique<verify::Verifier>(*app->history_, *app->clock_, verifier_reddit(*app->reddit_, *app->importer_));
  app->verifier_->start();
  app->item_changer_ = std::make_unique<actions::ItemChanger>(*app->ledger_, *app->reddit_, *app->verifier_);
  app->opener_ = std::make_unique<browser::BrowserOpener>(c.open_browser);
  app->signin_ = std::make_unique<signin::SigninFlow>(signin_options(c), *app->clock_, *app->opener_);
  // The callbacks keep a plain pointer, which stays valid when `app` is returned because the
  // object itself does not move. They call current() at each use, so a change of the current
  // account is followed.
  auto* reddit = app->reddit_.get();
  // A sign-in adds its account beside those already signed in (or signs that account in again).
  app->signin_->add_provider(
      signin::Provider{"reddit", "Reddit", [reddit]() { return reddit->current()->signin_ready(); },
                       [reddit](const std::string& state) { return reddit->current()->authorize_url(state); },
                       [reddit](const std::string& code) { return reddit->complete_sign_in(code); }});

  app->discord_ =
      std::make_unique<discord::DiscordConnector>(discord_options(c), *app->http_client_, *app->clock_, *app->secrets_);
  auto* discord = app->discord_.get();
  app->signin_->add_provider(
      signin::Provider{"discord", "Discord", [discord]() { return discord->signin_ready(); },
                       [discord](const std::string& state) { return discord->authorize_url(state); },
                       [discord](const std::string& code) { return discord->complete_sign_in(code); }});

  // Plain pointers to parts App owns; each must be built before this point, or its route would be
  // given null.
  http::RouteDeps deps;
  deps.clock = app->clock_.get();
  deps.history = app->history_.get();
  deps.accounts = app->reddit_.get();
  deps.signin = app->signin_.get();
  deps.discord = app->discord_.get();
  deps.importer = app->importer_.get();
  deps.ledger = app->ledger_.get();
  deps.verifier = app->verifier_.get();
  deps.item_changer = app->item_changer_.get();
  // Captures the address of the App's folder, which is fixed because App lives on the heap.
  deps.signin_page = [folder = &app->folder_](const std::string& title, const std::string& message) {
    return folder->signin_page(title, message);
  };
  // The places are worked out once, here, so a later change of the environment has no effect on
  // requests.
  deps.background_start = [places = background_places_here()](const nlohmann::json& request) {
    return apply_background_start(places, request);
  };
  http::OriginPolicy policy(c.port, c.allowed_origins());
  app->server_ = std::make_unique<http::ApiServer>(policy, kMaxBodyBytes, http::make_routes(deps));
  // Binding comes after every part is ready, and a port that cannot be had fails the whole build
  // before the listening line is printed.
  if (auto s = app->server_->bind(c.port); !s.is_ok()) return s;
  std::fprintf(stdout, "Tidora API listening on %s\n", c.own_base().c_str());
  // Output to a pipe is held in a buffer, so without the flush a program waiting for this line
  // might not see it.
  std::fflush(stdout);
  return app;
}

void App::serve() { server_->serve(); }
void App::stop() { server_->stop(); }
// Resetting an empty pointer does nothing, so this also holds outside sandbox mode.
void App::shutdown() { sandbox_.reset(); }

}  // namespace tidora::service
