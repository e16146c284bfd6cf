#include "http/reddit_handlers.h"

#include "http/query.h"

namespace tidora::service::http {

Result<std::string> text_member(const ApiRequest& req, const std::string& name) {
  auto it = req.body.find(name);
  if (it == req.body.end()) return bad_input("The request is missing `" + name + "`.");
  if (!it->is_string()) return bad_input("`" + name + "` must be a text.");
  return it->get<std::string>();
}

namespace {

// `accountKey` is optional; when given it must be a text.
Status check_account_key(const ApiRequest& req) {
  auto it = req.body.find("accountKey");
  if (it != req.body.end() && !it->is_string() && !it->is_null()) return bad_input("`accountKey` must be a text.");
  return Status::ok();
}

}  // namespace

Reply reddit_config(reddit::RedditAccount& reddit) { return Reply::of(reddit.config_json()); }

Reply reddit_status(reddit::RedditAccount& reddit) { return Reply::of(reddit.status_json()); }

Reply reddit_disconnect(reddit::RedditAccount& reddit) { return Reply::of(reddit.disconnect()); }

Reply reddit_items(const ApiRequest& req, reddit::RedditAccount& reddit) {
  std::string type = req.has_param("type") ? req.param("type") : "all";
  if (type != "all" && type != "post" && type != "comment") {
    return Reply::error(bad_input("`type` must be all, post or comment, not \"" + type + "\"."));
  }
  auto limit = int_param(req, "limit", 100, 1, 100);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto pages = int_param(req, "pages", 10, 1, reddit::RedditAccount::kMaxPages);
  if (!pages.is_ok()) return Reply::error(pages.status());
  std::string load_id = req.param("loadId");
  if (!load_id.empty() && !reddit::HistoryLoads::valid_id(load_id)) {
    return Reply::error(bad_input("`loadId` must be 8 to 64 letters, digits or dashes."));
  }
  return Reply::of(reddit.items(type, *limit, *pages, load_id));
}

Reply reddit_history_part(const ApiRequest& req, reddit::RedditAccount& reddit) {
  std::string load_id = req.match(1);
  if (!reddit::HistoryLoads::valid_id(load_id)) return Reply::error(bad_input("That is not a history load id."));
  auto from = int_param(req, "from", 0, 0, 1 << 30);
  if (!from.is_ok()) return Reply::error(from.status());
  auto wait = int_param(req, "wait", 0, 0, 5000);
  if (!wait.is_ok()) return Reply::error(wait.status());
  return Reply::of(reddit.history_part(load_id, static_cast<size_t>(*from), std::chrono::milliseconds(*wait)));
}

Reply reddit_edit(const ApiRequest& req, reddit::RedditAccount& reddit) {
  auto thing = text_member(req, "thingId");
  if (!thing.is_ok()) return Reply::error(thing.status());
  auto text = text_member(req, "text");
  if (!text.is_ok()) return Reply::error(text.status());
  return Reply::of(reddit.edit(*thing, *text));
}

Reply reddit_delete(const ApiRequest& req, reddit::RedditAccount& reddit) {
  auto thing = text_member(req, "thingId");
  if (!thing.is_ok()) return Reply::error(thing.status());
  return Reply::of(reddit.remove(*thing));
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

Reply reddit_session_status(const ApiRequest& req, reddit::RedditAccount& reddit, signin::SigninFlow& signin) {
  if (auto s = check_account_key(req); !s.is_ok()) return Reply::error(s);
  auto account = reddit.account_json();
  if (!account.is_ok()) return Reply::error(account.status());
  if (account->has_value()) {
    return Reply::of(
        nlohmann::json{{"connected", true}, {"account", **account}, {"username", (**account)["username"]}});
  }
  // A browser sign-in that ended in an error is reported once, so the waiting screen stops.
  if (auto failure = signin.take_browser_failure("reddit"))
    return Reply::error(Status::error(ErrorKind::kRefused, *failure));
  return Reply::of(nlohmann::json{{"connected", false}});
}

Reply discord_browser_status() {
  return Reply::of(
      nlohmann::json{{"available", false},
                     {"note", "Discord sign-in uses Tidora's sign-in window; the browser sign-in covers Reddit."}});
}

}  // namespace tidora::service::http
