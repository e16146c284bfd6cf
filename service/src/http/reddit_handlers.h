// Handlers of the Reddit endpoints. Thin: check the request's members, call the account, serialise.
#pragma once

#include "http/api_server.h"
#include "reddit/reddit_account.h"
#include "store/history_handle.h"

namespace tidora::service::http {

Reply reddit_config(reddit::RedditAccount& reddit);
Reply reddit_status(reddit::RedditAccount& reddit, store::HistoryHandle& history);
Reply reddit_disconnect(reddit::RedditAccount& reddit);
// GET /api/reddit/items: the account's listings, with the account and its totals.
Reply reddit_items(const ApiRequest& req, reddit::RedditAccount& reddit, store::HistoryHandle& history);
// GET /api/reddit/history-loads/{loadId}?from=N&wait=MS: the items a load started with
// /api/reddit/items?loadId=… has found from position N on, waiting up to MS (at most 5000) for more.
Reply reddit_history_part(const ApiRequest& req, reddit::RedditAccount& reddit);
Reply reddit_edit(const ApiRequest& req, reddit::RedditAccount& reddit);
Reply reddit_delete(const ApiRequest& req, reddit::RedditAccount& reddit);

}  // namespace tidora::service::http
