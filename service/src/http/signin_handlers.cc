/*
 * Connects the sign-in addresses to the sign-in flow and reports how a sign-in stands. The
 * callback and complete steps both end in a Landing, which landing_reply turns into an error, a
 * redirect or a page. For the browser sign-in, a client opens the login and then asks for the
 * session status until it shows an account or a failure.
 */
#include "http/signin_handlers.h"

#include "http/reddit_account_view.h"

namespace tidora::service::http {
namespace {

Reply landing_reply(const Result<signin::Landing>& landing, const SigninPage& page) {
  if (!landing.is_ok()) return Reply::error(landing.status());
  // A redirect wins over the page: when it is set, the landing's status, title and message are not
  // used. The JSON error above is for a flow that gave no landing at all.
  if (!landing->redirect.empty()) return Reply::redirect(landing->redirect);
  return Reply::page(landing->status, page(landing->title, landing->message));
}

// `accountKey` is optional; when given it must be a text.
Status check_account_key(const ApiRequest& req) {
  auto it = req.body.find("accountKey");
  // Absent and null both count as not given, while a number or an object is refused.
  if (it != req.body.end() && !it->is_string() && !it->is_null()) return bad_input("`accountKey` must be a text.");
  return Status::ok();
}

}  // namespace

Reply signin_start(const ApiRequest& req, signin::SigninFlow& signin) { return Reply::of(signin.start(req.match(1))); }

Reply signin_callback(const ApiRequest& req, signin::SigninFlow& signin, const SigninPage& page) {
  signin::CallbackQuery query;
  query.state = req.param("state");
  // Set just when the parameter is present, since `param` answers an empty string for an absent
  // one and an empty one alike.
  if (req.has_param("error")) query.error = req.param("error");
  query.code = req.param("code");
  return landing_reply(signin.callback(req.match(1), query), page);
}

Reply signin_complete(const ApiRequest& req, signin::SigninFlow& signin, const SigninPage& page) {
  return landing_reply(signin.complete(req.match(1), req.param("result"), req.param("reason")), page);
}

Reply local_browser_status(signin::SigninFlow& signin) {
  nlohmann::json out = {{"available", signin.browser_available()}};
  if (signin.browser_available()) {
    out["browser"] = signin.browser_name();
  } else {
    out["note"] = "Opening a browser is turned off on this computer; Tidora uses its sign-in window.";
  }
  return Reply::of(out);
}

Reply reddit_open_login(const ApiRequest& req, signin::SigninFlow& signin) {
  if (auto s = check_account_key(req); !s.is_ok()) return Reply::error(s);
  return Reply::of(signin.open_browser_login("reddit", req.origin));
}

Reply reddit_session_status(const ApiRequest& req, reddit::RedditAccount& reddit, signin::SigninFlow& signin,
                            store::HistoryHandle& history) {
  if (auto s = check_account_key(req); !s.is_ok()) return Reply::error(s);
  auto account = signed_in_account(reddit, history);
  if (!account.is_ok()) return Reply::error(account.status());
  // A successful result can still be empty, meaning nobody is signed in. The account is looked at
  // before the failure below, so when there is one, that failure is not taken.
  if (account->has_value()) {
    return Reply::of(
        nlohmann::json{{"connected", true}, {"account", **account}, {"username", (**account)["username"]}});
  }
  // A browser sign-in that ended in an error is reported once, so the waiting screen stops.
  if (auto failure = signin.take_browser_failure("reddit"))
    return Reply::error(Status::error(ErrorKind::kRefused, *failure));
  // Not an error: neither an account nor a failure is there yet, so the caller can ask again.
  return Reply::of(nlohmann::json{{"connected", false}});
}

Reply discord_browser_status() {
  return Reply::of(
      nlohmann::json{{"available", false},
                     {"note", "Discord sign-in uses Tidora's sign-in window; the browser sign-in covers Reddit."}});
}

}  // namespace tidora::service::http
