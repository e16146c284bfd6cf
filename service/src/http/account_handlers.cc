/*
 * Answers the account requests by turning query or JSON input into calls on RedditAccounts and
 * joining its entries with views built from the history. Names pass through `user_of` first, so a
 * client may send either form of an account's name. Selecting ends by building the same answer as
 * listing, so the client sees the new state without a second request.
 */
#include "http/account_handlers.h"

#include "http/query.h"
#include "http/reddit_account_view.h"
#include "reddit/reddit_accounts.h"

namespace tidora::service::http {

using nlohmann::json;

namespace {

constexpr const char* kLivePrefix = "reddit-live:";

// Strips the prefix at the start only: `reddit-live:ann` and `ann` both give `ann`.
std::string user_of(std::string named) {
  if (named.rfind(kLivePrefix, 0) == 0) named = named.substr(std::string(kLivePrefix).size());
  return named;
}

}  // namespace

Reply reddit_accounts_list(reddit::RedditAccounts& accounts, store::HistoryHandle& history) {
  json out = json::array();
  json current = nullptr;
  for (const auto& a : accounts.list()) {
    auto view = reddit_account_view(a["username"].get<std::string>(), history);
    // One view that cannot be built fails the whole list instead of leaving an account out.
    if (!view.is_ok()) return Reply::error(view.status());
    // Replaces the status the view came with, because the connected flag is held by the accounts'
    // own entry.
    if (!a["connected"].get<bool>()) (*view)["status"] = "needs-auth";
    (*view)["current"] = a["current"];
    if (a["current"].get<bool>()) current = a["username"];
    out.push_back(std::move(*view));
  }
  return Reply::of(json{{"accounts", std::move(out)}, {"current", current}});
}

Reply reddit_accounts_select(const ApiRequest& req, reddit::RedditAccounts& accounts, store::HistoryHandle& history) {
  auto name = text_member(req, "username");
  if (!name.is_ok()) return Reply::error(name.status());
  if (auto s = accounts.select(user_of(*name)); !s.is_ok()) return Reply::error(s);
  return reddit_accounts_list(accounts, history);
}

Reply reddit_accounts_sign_out(const ApiRequest& req, reddit::RedditAccounts& accounts) {
  auto named = req.body.find("username");
  if (named != req.body.end() && !named->is_string()) return Reply::error(bad_input("`username` must be a text."));
  return Reply::of(accounts.sign_out(named == req.body.end() ? "" : user_of(named->get<std::string>())));
}

Result<std::shared_ptr<reddit::RedditAccount>> requested_account(const ApiRequest& req,
                                                                 reddit::RedditAccounts& accounts) {
  // The query wins: the body is looked at only when the query names no account.
  std::string named = req.param("account");
  if (named.empty() && req.body.is_object()) {
    auto it = req.body.find("account");
    if (it != req.body.end()) {
      if (!it->is_string()) return bad_input("`account` must be a text.");
      named = it->get<std::string>();
    }
  }
  return accounts.resolve(user_of(named));
}

}  // namespace tidora::service::http
