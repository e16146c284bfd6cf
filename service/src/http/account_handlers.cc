#include "http/account_handlers.h"

#include "http/query.h"
#include "http/reddit_account_view.h"
#include "reddit/reddit_accounts.h"
#include "store/database.h"
#include "store/history_store.h"

namespace tidora::service::http {

using nlohmann::json;

namespace {

constexpr const char* kLivePrefix = "reddit-live:";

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
    if (!view.is_ok()) return Reply::error(view.status());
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

Result<std::shared_ptr<reddit::RedditAccount>> run_account(const ApiRequest& req, reddit::RedditAccounts& accounts,
                                                           store::HistoryHandle& history) {
  const std::string text = req.match(1);
  if (text.empty() || text.size() > 15) return Status::error(ErrorKind::kNotFound, "There is no such run.");
  const std::int64_t run = std::stoll(text);
  auto store = history.get();
  if (!store.is_ok()) return store.status();
  auto account_id = (*store)->locked([&](store::Database& db) -> Result<std::string> {
    auto stmt = db.reuse("SELECT account_id FROM runs WHERE id = ?1");
    if (!stmt.is_ok()) return stmt.status();
    stmt->bind(1, run);
    Status error;
    if (stmt->step(&error)) return stmt->column_text(0);
    if (!error.is_ok()) return error;
    return Status::error(ErrorKind::kNotFound, "There is no run " + text + ".");
  });
  if (!account_id.is_ok()) return account_id.status();
  // A run of no live account (the page's sample data) goes as before, through the current one.
  if (account_id->rfind(kLivePrefix, 0) != 0) return accounts.current();
  const std::string user = user_of(*account_id);
  if (auto account = accounts.find(user)) return account;
  // Never another account's sign-in: the step is answered as any signed-out request.
  return accounts.signed_out();
}

}  // namespace tidora::service::http
