// SigninFlow: both ways of signing in to a provider. The sign-in window: `start` answers the
// authorize address and the completion address the window watches for. The browser sign-in:
// `open_browser_login` opens the same authorize address in the person's browser. Either way the
// provider redirects to the callback, which checks the single-use state, lets the provider trade
// the code, and then goes to the completion address (window), a "return to Tidora" page (browser
// from the desktop UI) or back to the web UI. Thread-safe.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/service_folder.h"
#include "browser/browser_opener.h"
#include "http/api_server.h"
#include "signin/signin_sessions.h"

namespace tidora::service::signin {

struct Provider {
  std::string name;               // "reddit", "discord"
  std::string label;              // "Reddit", "Discord"
  std::function<Status()> ready;  // ok when sign-in can start, else why not
  std::function<std::string(const std::string& state)> authorize_url;
  std::function<Status(const std::string& code)> complete;
};

class SigninFlow {
 public:
  SigninFlow(const Config& config, const ServiceFolder& folder, Clock& clock, browser::BrowserOpener& opener);

  void add_provider(Provider provider);

  // POST /api/auth/{provider}/start
  Result<nlohmann::json> start(const std::string& provider);
  // GET /api/auth/{provider}/callback
  http::Reply callback(const std::string& provider, const http::ApiRequest& req);
  // GET /api/auth/{provider}/complete
  http::Reply complete(const std::string& provider, const http::ApiRequest& req);
  // POST /api/local-browser/{provider}/open-login; `origin` is the caller's allowed Origin.
  Result<nlohmann::json> open_browser_login(const std::string& provider, const std::string& origin);
  // The outcome of the last browser sign-in of `provider` that ended in an error and has not been
  // reported yet; reporting it clears it.
  std::optional<std::string> take_browser_failure(const std::string& provider);
  bool browser_available() const { return opener_.available(); }
  std::string browser_name() { return opener_.browser_name(); }

 private:
  const Provider* find(const std::string& name) const;
  std::string completion_address(const std::string& provider) const;
  const Config& config_;
  const ServiceFolder& folder_;
  SigninSessions sessions_;
  browser::BrowserOpener& opener_;
  std::map<std::string, Provider> providers_;
  std::mutex mu_;
  std::map<std::string, std::string> browser_failures_;
};

}  // namespace tidora::service::signin
