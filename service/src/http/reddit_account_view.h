// The signed-in Reddit account as the UI's ServiceAccount: who it is (from the account), joined
// here with the totals of the runs recorded in the history, so that the Reddit side knows nothing
// of the store.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/status.h"
#include "reddit/reddit_account.h"
#include "store/history_handle.h"

namespace tidora::service::http {

// The account `username` with its saved-copy and deletion counts and its last run.
Result<nlohmann::json> reddit_account_view(const std::string& username, store::HistoryHandle& history);
// The same for whoever is signed in now; nothing when nobody is.
Result<std::optional<nlohmann::json>> signed_in_account(reddit::RedditAccount& reddit, store::HistoryHandle& history);

}  // namespace tidora::service::http
