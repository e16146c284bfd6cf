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

#include "browser/browser_opener.h"
#include "signin/signin_options.h"
#include "signin/signin_sessions.h"

namespace tidora::service::signin {

struct Provider {
  std::string name;               // "reddit", "discord"
  std::string label;              // "Reddit", "Discord"
  std::function<Status()> ready;  // ok when sign-in can start, else why not
  std::function<std::string(const std::string& state)> authorize_url;
  std::function<Status(const std::string& code)> complete;
};

// Where a callback or completion address leads: on to another address, or a page that says how the
// sign-in ended. The HTTP side turns it into the answer.
struct Landing {
  std::string redirect;  // when set, the browser goes on to this address
  int status = 200;      // otherwise a page with this status, title and message
  std::string title;
  std::string message;
};

// What the provider's redirect to the callback carries.
struct CallbackQuery {
  std::string state;
  std::optional<std::string> error;  // the provider's `error`, when it sent one
  std::string code;
};

class SigninFlow {
 public:
  SigninFlow(SigninOptions options, Clock& clock, browser::BrowserOpener& opener);

  void add_provider(Provider provider);

  // POST /api/auth/{provider}/start
  Result<nlohmann::json> start(const std::string& provider);
  // GET /api/auth/{provider}/callback: checks the state, lets the provider trade the code, and
  // says where the browser goes next. kNotFound for an unknown provider.
  Result<Landing> callback(const std::string& provider, const CallbackQuery& query);
  // GET /api/auth/{provider}/complete?result=…&reason=…: the page the sign-in window ends on. It
  // shows only Tidora's own words: `reason` is a key (declined, expired, failed) that picks one of
  // them, and "failed" shows what this service recorded when the window's sign-in failed. Anyone can
  // link to this address, so no text from the address itself ever reaches the page.
  Result<Landing> complete(const std::string& provider, const std::string& result, const std::string& reason);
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
  const SigninOptions options_;
  SigninSessions sessions_;
  browser::BrowserOpener& opener_;
  std::map<std::string, Provider> providers_;
  std::mutex mu_;
  std::map<std::string, std::string> browser_failures_;
  std::map<std::string, std::string> window_failures_;  // the last failed window sign-in's words
};

}  // namespace tidora::service::signin
