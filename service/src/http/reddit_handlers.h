// Handlers of the Reddit endpoints, the sign-in addresses and the browser sign-in. Thin: check the
// request's members, call the account or the sign-in flow, serialise.
#pragma once

#include "http/api_server.h"
#include "reddit/reddit_account.h"
#include "signin/signin_flow.h"

namespace tidora::service::http {

Reply reddit_config(reddit::RedditAccount& reddit);
Reply reddit_status(reddit::RedditAccount& reddit);
Reply reddit_disconnect(reddit::RedditAccount& reddit);
Reply reddit_items(const ApiRequest& req, reddit::RedditAccount& reddit);
// GET /api/reddit/history-loads/{loadId}?from=N&wait=MS: the items a load started with
// /api/reddit/items?loadId=… has found from position N on, waiting up to MS (at most 5000) for more.
Reply reddit_history_part(const ApiRequest& req, reddit::RedditAccount& reddit);
Reply reddit_edit(const ApiRequest& req, reddit::RedditAccount& reddit);
Reply reddit_delete(const ApiRequest& req, reddit::RedditAccount& reddit);

Reply local_browser_status(signin::SigninFlow& signin);
Reply reddit_open_login(const ApiRequest& req, signin::SigninFlow& signin);
Reply reddit_session_status(const ApiRequest& req, reddit::RedditAccount& reddit, signin::SigninFlow& signin);
Reply discord_browser_status();

// A text member of the body; bad input naming it when missing or not a text.
Result<std::string> text_member(const ApiRequest& req, const std::string& name);

}  // namespace tidora::service::http
