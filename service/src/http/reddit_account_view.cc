/*
 * Builds the account's JSON from a username and the totals the history holds under that account's
 * id; `signed_in_account` first asks who is signed in and then uses the same builder.
 */
#include "http/reddit_account_view.h"

namespace tidora::service::http {

Result<nlohmann::json> reddit_account_view(const std::string& username, store::HistoryHandle& history) {
  // This id is the key the totals are looked up by, so a change to its form would miss runs
  // recorded under the old one.
  const std::string id = "reddit-live:" + username;
  auto store = history.get();
  if (!store.is_ok()) return store.status();
  auto totals = (*store)->account_totals(id);
  if (!totals.is_ok()) return totals.status();
  nlohmann::json account = {{"id", id},
                            {"service", "reddit"},
                            {"username", username},
                            {"displayName", "u/" + username},
                            {"status", "connected"},
                            {"archivedCount", totals->archived},
                            {"deletedCount", totals->deleted}};
  // The member is left out, not null, when no last run is known.
  if (totals->last_run_at) account["lastRunAt"] = *totals->last_run_at;
  return account;
}

Result<std::optional<nlohmann::json>> signed_in_account(reddit::RedditAccount& reddit, store::HistoryHandle& history) {
  auto name = reddit.username();
  if (!name) return std::optional<nlohmann::json>();
  auto account = reddit_account_view(*name, history);
  if (!account.is_ok()) return account.status();
  return std::optional<nlohmann::json>(std::move(*account));
}

}  // namespace tidora::service::http
