// App: the service assembled from its parts (configuration, history store, secret store, Reddit
// account, the import, the run ledger, the verifier, what a run does to an item, sign-in flow,
// Discord connector, HTTP server). Owns every part; the server's handlers
// borrow them and never outlive the App.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/components_fwd.h"
#include "app/config.h"
#include "app/service_folder.h"
#include "core/clock.h"
#include "core/status.h"

namespace tidora::service {
class SandboxHost;

class App {
 public:
  // Builds and binds the service: checks the entry, reads the configuration, opens the history in
  // `process_dir`, starts the sandbox in sandbox mode, and binds the port. Fails with a message for
  // standard error.
  static Result<std::unique_ptr<App>> create(const std::string& entry, const std::string& process_dir,
                                             const std::map<std::string, std::string>& env);
  ~App();

  void serve();     // blocks until stop()
  void stop();      // from any thread
  void shutdown();  // after serve() returned: stops the sandbox

 private:
  App() = default;
  Config config_;
  ServiceFolder folder_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<SandboxHost> sandbox_;
  std::unique_ptr<net::HttpClient> http_client_;
  std::unique_ptr<secrets::SecretStore> secrets_;
  std::unique_ptr<store::HistoryHandle> history_;
  std::unique_ptr<browser::BrowserOpener> opener_;
  std::unique_ptr<reddit::RedditAccounts> reddit_;  // every signed-in Reddit account
  std::unique_ptr<inventory::Importer> importer_;   // after reddit_: its worker reads through it
  std::unique_ptr<ledger::RunLedger> ledger_;
  std::unique_ptr<verify::Verifier> verifier_;  // after importer_: its worker reads and tells through both
  std::unique_ptr<actions::ItemChanger> item_changer_;
  std::unique_ptr<signin::SigninFlow> signin_;
  std::unique_ptr<discord::DiscordConnector> discord_;
  std::unique_ptr<http::ApiServer> server_;
};

}  // namespace tidora::service
