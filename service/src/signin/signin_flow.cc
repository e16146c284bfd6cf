/*
 * Runs a provider sign-in from its start to the page or address it ends on. start and
 * open_browser_login both create a single-use state that remembers where to return, and put it in
 * the provider's authorize address. The provider's redirect then reaches callback, which consumes
 * the state, has the provider trade the code and picks the landing from the remembered ReturnTo.
 * Failure messages wait in two maps under mu_: complete reads the window's, and
 * take_browser_failure hands out the browser's once. The lock is held just for those map accesses,
 * not while a provider or the browser opener runs.
 */
#include "signin/signin_flow.h"

#include "net/http_client.h"

namespace tidora::service::signin {

namespace {

Landing go_to(std::string address) {
  Landing landing;
  landing.redirect = std::move(address);
  return landing;
}

// The empty redirect is what marks a Landing as a page rather than a step to another address.
Landing page(int status, std::string title, std::string message) {
  return Landing{"", status, std::move(title), std::move(message)};
}

}  // namespace

SigninFlow::SigninFlow(SigninOptions options, Clock& clock, browser::BrowserOpener& opener)
    : options_(std::move(options)), sessions_(clock), opener_(opener) {}

void SigninFlow::add_provider(Provider provider) {
  // The name is copied first because the move below empties provider.name. Adding a second
  // provider with the same name replaces the first.
  std::string name = provider.name;
  providers_[name] = std::move(provider);
}

// The pointer refers to the map's own entry, and std::map keeps entries in place when others are
// added.
const Provider* SigninFlow::find(const std::string& name) const {
  auto it = providers_.find(name);
  return it == providers_.end() ? nullptr : &it->second;
}

// start announces this address as a prefix to watch for and callback redirects to it with a query
// added, so both must build it here.
std::string SigninFlow::completion_address(const std::string& provider) const {
  return options_.own_base + "/api/auth/" + provider + "/complete";
}

Result<nlohmann::json> SigninFlow::start(const std::string& name) {
  const Provider* p = find(name);
  if (!p)
    return Status::error(ErrorKind::kNotFound,
                         "Tidora cannot sign in to \"" + name + "\"; it knows reddit and discord.");
  if (auto s = p->ready(); !s.is_ok()) return s;
  {
    std::lock_guard lock(mu_);
    // Clears the last attempt's words before the new state exists, so a callback for this sign-in
    // cannot have its own failure wiped.
    window_failures_.erase(name);
  }
  std::string state = sessions_.create(name, ReturnTo::kWindow);
  return nlohmann::json{{"provider", name},
                        {"url", p->authorize_url(state)},
                        {"title", "Sign in to " + p->label},
                        {"completionPrefixes", {completion_address(name)}}};
}

Result<Landing> SigninFlow::callback(const std::string& name, const CallbackQuery& query) {
  const Provider* p = find(name);
  if (!p) return Status::error(ErrorKind::kNotFound, "Unknown sign-in provider.");
  // The state is consumed before anything else in the query is looked at, so a redirect that
  // carries an error uses it up too.
  auto session = sessions_.consume(query.state, name);
  Status outcome = Status::ok();
  // Without a valid session nothing tells where the sign-in began, so the window's completion page
  // is the fallback.
  ReturnTo return_to = ReturnTo::kWindow;
  std::string reason = "failed";
  if (!session.is_ok()) {
    // A forged, reused or expired state: no code is traded.
    outcome = session.status();
    reason = "expired";
  } else {
    return_to = session->return_to;
    if (query.error) {
      const std::string& error = *query.error;
      // `reason` is the short key that travels in the window's address, while the full message
      // stays in the service. For "access_denied" the window goes to
      // "?result=error&reason=declined", and complete turns "declined" back into a sentence.
      if (error == "access_denied") reason = "declined";
      outcome = Status::error(ErrorKind::kRefused,
                              error == "access_denied"
                                  ? p->label + " sign-in was declined. Open the sign-in again to connect."
                                  : p->label + " sign-in failed (" + error + "). Open the sign-in again.");
    } else if (query.code.empty()) {
      outcome = bad_input(p->label + " did not send a sign-in code. Open the sign-in again.");
    } else {
      outcome = p->complete(query.code);
    }
  }
  if (!outcome.is_ok()) {
    std::lock_guard lock(mu_);
    (return_to == ReturnTo::kWindow ? window_failures_ : browser_failures_)[name] = outcome.message();
  }
  switch (return_to) {
    case ReturnTo::kWindow:
      return go_to(completion_address(name) +
                   (outcome.is_ok() ? "?result=connected" : "?result=error&reason=" + reason));
    case ReturnTo::kWebUi:
      // The web UI gets the message itself in its address, so it is form-encoded to keep spaces
      // and "&" from breaking the query.
      return go_to(options_.web_origin + "/?" + name +
                   (outcome.is_ok() ? "=connected" : "=error&message=" + net::form_encode(outcome.message())));
    case ReturnTo::kBrowser: break;
  }
  if (outcome.is_ok()) return page(200, "Signed in to " + p->label, "You can close this tab and return to Tidora.");
  return page(400, p->label + " sign-in did not finish", outcome.message());
}

Result<Landing> SigninFlow::complete(const std::string& name, const std::string& result, const std::string& reason) {
  const Provider* p = find(name);
  if (!p) return Status::error(ErrorKind::kNotFound, "Unknown sign-in provider.");
  if (result == "connected") {
    return page(200, "Signed in to " + p->label, "Tidora is connected. You can close this window.");
  }
  // These words remain for an unknown reason, and for "failed" when no message is recorded, as
  // after a restart of the service.
  std::string words = "Open the sign-in again from Tidora.";
  if (reason == "declined") {
    words = p->label + " sign-in was declined. Open the sign-in again to connect.";
  } else if (reason == "expired") {
    words = "This sign-in was already used or has expired. Open the sign-in again from Tidora.";
  } else if (reason == "failed") {
    std::lock_guard lock(mu_);
    auto it = window_failures_.find(name);
    if (it != window_failures_.end()) words = it->second;
  }
  return page(200, p->label + " sign-in did not finish", words);
}

Result<nlohmann::json> SigninFlow::open_browser_login(const std::string& name, const std::string& origin) {
  const Provider* p = find(name);
  if (!p) return Status::error(ErrorKind::kNotFound, "Unknown sign-in provider.");
  if (!opener_.available()) {
    return Status::error(
        ErrorKind::kConflict,
        "Tidora cannot open a browser on this computer (TIDORA_OPEN_BROWSER is none). Use the sign-in window instead.");
  }
  if (auto s = p->ready(); !s.is_ok()) return s;
  // An empty origin never counts as the web UI, even if web_origin is empty too. When both UIs
  // share one origin the sign-in is treated as the desktop's and ends on a page.
  bool from_web = !origin.empty() && origin == options_.web_origin && origin != options_.cors_origin;
  std::string state = sessions_.create(name, from_web ? ReturnTo::kWebUi : ReturnTo::kBrowser);
  {
    std::lock_guard lock(mu_);
    // This must come before the browser opens, or it could erase a failure that this very sign-in
    // has just recorded.
    browser_failures_.erase(name);
  }
  if (auto s = opener_.open(p->authorize_url(state)); !s.is_ok()) return s;
  return nlohmann::json{{"ok", true},
                        {"provider", name},
                        {"loginMode", "trusted-browser"},
                        {"browser", opener_.browser_name()},
                        {"reused", false}};
}

std::optional<std::string> SigninFlow::take_browser_failure(const std::string& name) {
  // Finding, copying and erasing happen under one lock, so two callers cannot both report the same
  // failure.
  std::lock_guard lock(mu_);
  auto it = browser_failures_.find(name);
  if (it == browser_failures_.end()) return std::nullopt;
  std::string message = it->second;
  browser_failures_.erase(it);
  return message;
}

}  // namespace tidora::service::signin
