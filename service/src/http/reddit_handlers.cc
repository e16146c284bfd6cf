/*
 * Answers the Reddit requests by calling the account object and, for the status and the item list,
 * joining in the account view built from the local history. Parameters are checked before the
 * account is called, so a bad one costs no load. The history is consulted only after the Reddit
 * side has succeeded, and a failure there becomes the answer.
 */
#include "http/reddit_handlers.h"

#include "http/query.h"
#include "http/reddit_account_view.h"
#include "reddit/own_listings.h"

namespace tidora::service::http {

Reply reddit_config(reddit::RedditAccount& reddit) { return Reply::of(reddit.config_json()); }

Reply reddit_status(reddit::RedditAccount& reddit, store::HistoryHandle& history) {
  auto status = reddit.status_json();
  // A failed status and a signed-out one both leave here, before `username` is read; only a
  // connected status is expected to hold that member.
  if (!status.is_ok() || !status->value("connected", false)) return Reply::of(status);
  auto account = reddit_account_view((*status)["username"].get<std::string>(), history);
  if (!account.is_ok()) return Reply::error(account.status());
  (*status)["account"] = std::move(*account);
  return Reply::of(status);
}

Reply reddit_disconnect(reddit::RedditAccount& reddit) { return Reply::of(reddit.disconnect()); }

Reply reddit_items(const ApiRequest& req, reddit::RedditAccount& reddit, store::HistoryHandle& history) {
  std::string type = req.has_param("type") ? req.param("type") : "all";
  // The type is tested against the known listings first, so an unknown one is refused by name.
  if (!reddit::own_listing(type)) {
    return Reply::error(bad_input("`type` must be all, post or comment, not \"" + type + "\"."));
  }
  // Both numbers are clamped, so `limit=500` asks for 100.
  auto limit = int_param(req, "limit", 100, 1, 100);
  if (!limit.is_ok()) return Reply::error(limit.status());
  auto pages = int_param(req, "pages", 10, 1, reddit::RedditAccount::kMaxPages);
  if (!pages.is_ok()) return Reply::error(pages.status());
  std::string load_id = req.param("loadId");
  // The id is optional here and checked only when given; `reddit_history_part` takes the same form
  // of id from its path and requires it.
  if (!load_id.empty() && !reddit::HistoryLoads::valid_id(load_id)) {
    return Reply::error(bad_input("`loadId` must be 8 to 64 letters, digits or dashes."));
  }
  auto items = reddit.items(type, *limit, *pages, load_id);
  if (!items.is_ok()) return Reply::error(items.status());
  // The account as it stands once the load is done, its totals included.
  auto account = signed_in_account(reddit, history);
  if (!account.is_ok()) return Reply::error(account.status());
  // The first star opens the result and the second the optional. When nobody is signed in any
  // more, the items go out without an `account` added here.
  if (account->has_value()) (*items)["account"] = std::move(**account);
  return Reply::of(items);
}

Reply reddit_history_part(const ApiRequest& req, reddit::RedditAccount& reddit) {
  std::string load_id = req.match(1);
  if (!reddit::HistoryLoads::valid_id(load_id)) return Reply::error(bad_input("That is not a history load id."));
  // `1 << 30` is 1073741824, which fits an `int`; the lower bound of 0 makes the later cast to
  // `size_t` sound.
  auto from = int_param(req, "from", 0, 0, 1 << 30);
  if (!from.is_ok()) return Reply::error(from.status());
  // Milliseconds, with no waiting by default; `wait=60000` is cut to 5000, which bounds the wait a
  // client can ask for.
  auto wait = int_param(req, "wait", 0, 0, 5000);
  if (!wait.is_ok()) return Reply::error(wait.status());
  return Reply::of(reddit.history_part(load_id, static_cast<size_t>(*from), std::chrono::milliseconds(*wait)));
}

// Both members must be texts before the account is called; with both missing, `thingId` is the one
// reported. The names bound below refer into `members`, which outlives the call.
Reply reddit_edit(const ApiRequest& req, reddit::RedditAccount& reddit) {
  auto members = text_members(req, "thingId", "text");
  if (!members.is_ok()) return Reply::error(members.status());
  const auto& [thing, text] = *members;
  return Reply::of(reddit.edit(thing, text));
}

// Needs only the id, and passes it on as given.
Reply reddit_delete(const ApiRequest& req, reddit::RedditAccount& reddit) {
  auto thing = text_member(req, "thingId");
  if (!thing.is_ok()) return Reply::error(thing.status());
  return Reply::of(reddit.remove(*thing));
}

}  // namespace tidora::service::http
