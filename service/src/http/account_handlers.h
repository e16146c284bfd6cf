// Handlers for the several Reddit accounts Tidora keeps signed in: the list the account switcher
// shows, choosing the current one, and finding the account a request or a run belongs to.
#pragma once

#include <memory>
#include <string>

#include "core/status.h"
#include "http/reply.h"
#include "store/history_handle.h"

namespace tidora::service::reddit {
class RedditAccount;
class RedditAccounts;
}  // namespace tidora::service::reddit

namespace tidora::service::http {

// GET /api/reddit/accounts: {accounts: [ServiceAccount…, each with `current`], current: NAME or null}.
Reply reddit_accounts_list(reddit::RedditAccounts& accounts, store::HistoryHandle& history);
// POST /api/reddit/accounts/select {username}: the account Clean Up, Saved Copies and Home show.
Reply reddit_accounts_select(const ApiRequest& req, reddit::RedditAccounts& accounts, store::HistoryHandle& history);
// POST /api/reddit/disconnect {username?}: signs that account (else the current one) out.
Reply reddit_accounts_sign_out(const ApiRequest& req, reddit::RedditAccounts& accounts);

// The account a request names: `account` in the query or body (a user name, or an account id
// `reddit-live:NAME`), else the current one.
Result<std::shared_ptr<reddit::RedditAccount>> requested_account(const ApiRequest& req,
                                                                 reddit::RedditAccounts& accounts);
}  // namespace tidora::service::http
