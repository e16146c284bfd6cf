// RedditAccount: the one signed-in Reddit account as the handlers see it: configuration and
// status, loading its history (with the listing-cap merge), editing and deleting exactly the given
// item, sign-in completion and sign-out. Owns the account's OAuth, tokens, pacer and client; every
// request to Reddit's API goes through the client, so through one pacer. Thread-safe.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/history_load.h"
#include "reddit/items.h"
#include "reddit/oauth.h"
#include "reddit/pacer.h"
#include "reddit/reddit_client.h"
#include "reddit/reddit_options.h"
#include "reddit/token_keeper.h"
#include "secrets/secret_store.h"

namespace tidora::service::reddit {

class RedditAccount {
 public:
  // Reddit's listings hold at most this many items per sort.
  static constexpr int kListingCap = 1000;
  static constexpr int kMaxPages = 50;
  // Items in one part of a load read in parts.
  static constexpr size_t kLongestPart = 2000;

  // `secret_key` names the account's entry in the secret store (see TokenKeeper).
  RedditAccount(const RedditOptions& options, net::HttpClient& http, Clock& clock, secrets::SecretStore& store,
                std::string secret_key = TokenKeeper::kFirstSecretKey);

  void start();  // reads the stored sign-in in the background

  bool configured() const { return !options_.client_id.empty(); }
  // True when Reddit's redirect after sign-in comes back to this service.
  bool redirect_is_ours() const;
  nlohmann::json config_json();
  // Whether someone is signed in (and who: `username`), where the token is kept, and Reddit's rate
  // limit as last heard.
  Result<nlohmann::json> status_json();

  // `type` all, post or comment; `limit` items per page; a load of `all` also reads the account's
  // traces (votes, saved things, hidden posts) and says per kind in `traces` how many it found and
  // whether their listings may have been cut by Reddit's cap; at most `pages` pages per listing. The
  // answer names the account (`accountId`, `username`) the items were loaded for. With a
  // `load_id`, the items found are published page by page as that load's parts, and the answer
  // carries the counts but not the items.
  Result<nlohmann::json> items(const std::string& type, int limit, int pages, const std::string& load_id = "");
  // Items `from` on of the load `load_id` (see HistoryLoad::part); kNotFound for a load that was
  // not started within `wait`.
  Result<nlohmann::json> history_part(const std::string& load_id, size_t from, std::chrono::milliseconds wait);
  // Edits and deletes. A write that went out without an answer is read back before anything is
  // decided: applied is done, not applied is sent again, and when Reddit cannot tell it fails
  // kNoAnswer naming the item.
  // Tells the pacer how many requests the run still has to make, the next one included.
  void expect_run_requests(std::int64_t requests) { pacer_.expect_run_requests(requests); }
  Result<nlohmann::json> edit(const std::string& thing_id, const std::string& text);
  Result<nlohmann::json> remove(const std::string& thing_id);
  // Whether Reddit already holds the change (`what` "edit" with `text`, or "delete"), read with
  // /api/info through the pacer: an edit whose text is there, a delete whose item is gone. Asked
  // before a change whose earlier answer was lost is sent again. Fails when Reddit cannot tell.
  Result<bool> applied(const std::string& what, const std::string& thing_id, const std::string& text);
  // Undoes one of the account's traces on `thing_id`: `kind` "vote" clears the vote (dir=0),
  // "saved" unsaves, "hidden" unhides. Refused (kRefused) for a vote on an archived thing, as
  // Reddit refuses it; kUnauthorized, with the reason, when the sign-in lacks the permission.
  // Without an answer (or with a 5xx) the thing is read back: undone is done, else kNoAnswer.
  Result<nlohmann::json> clear_trace(const std::string& kind, const std::string& thing_id);
  // Whether Reddit still holds the trace (the thing's `likes`, `saved` or `hidden` through
  // /api/info); a thing Reddit no longer shows holds none. Fails when Reddit cannot tell.
  Result<bool> trace_held(const std::string& kind, const std::string& thing_id);
  Result<nlohmann::json> disconnect();

  // Ok when a sign-in can start; kNotConfigured, saying how to set the client id, when not.
  Status signin_ready() const;
  std::string authorize_url(const std::string& state) const { return oauth_.authorize_url(state); }
  // Trades the sign-in code for tokens, learns the account's name and keeps the sign-in.
  Status complete_sign_in(const std::string& code);
  // A sign-in's code traded for tokens, and the name of the account Reddit says signed in.
  struct Identified {
    std::string username;
    TokenGrant grant;
  };
  // The first half of complete_sign_in: trades the code and asks Reddit who signed in, keeping nothing.
  Result<Identified> identify(const std::string& code);
  // The second half: keeps the sign-in (its refresh token in this account's secret entry).
  Status adopt(const Identified& who) { return tokens_.adopt(who.username, who.grant); }
  // The name this account was signed in under, also after Reddit ended the sign-in; empty when none.
  std::string known_username() { return tokens_.known_username(); }
  // False while the stored sign-in is still being read.
  bool loaded() { return tokens_.loaded(); }

  // The signed-in account's user name, if any.
  std::optional<std::string> username() { return tokens_.username(); }
  // GET /api/info for up to 100 fullnames through the account's pacer; answers the listing's
  // children (deleted items come with "[deleted]", unknown ones are left out). `background` reads
  // (an import's) queue behind a history load the person waits for.
  Result<nlohmann::json> read_info(const std::vector<std::string>& fullnames, bool background);

  // Adds to a history load what the listings cannot reach (the imported inventory): given the
  // user name, the load's `type` and the listed items, it may add items and answers members for
  // the load's answer. Set once before serving.
  // When the load is read in parts (the last argument, else null), the extension may give the
  // load a tail of its own items, read as the parts reach them.
  using HistoryExtension = std::function<Result<nlohmann::json>(const std::string&, const std::string&,
                                                                std::vector<nlohmann::json>&, HistoryLoad*)>;
  void set_history_extension(HistoryExtension extension) { extension_ = std::move(extension); }
  // Told of every item an edit or delete has just changed (user name, fullname). Set once before serving.
  using ChangeObserver = std::function<void(const std::string&, const std::string&)>;
  void set_change_observer(ChangeObserver observer) { changed_ = std::move(observer); }

 private:
  // An item as Reddit holds it now, read back after a write went without an answer.
  struct Seen {
    bool found = false;
    bool deleted = false;
    std::string text;  // a comment's body or a self post's text
  };
  Result<Seen> read_back(const std::string& thing_id);
  // The thing's `data` as /api/info shows it now (one retry at most, paced as a run's step), or
  // nothing when Reddit no longer knows it.
  Result<std::optional<nlohmann::json>> read_thing(const std::string& thing_id);
  // A listing's pages; with a `trace_kind` ("vote", "saved", "hidden") its things are mapped as
  // the account's traces of that kind, else as its own posts and comments.
  Result<std::vector<nlohmann::json>> walk_listing(const std::string& username, const std::string& path,
                                                   const std::string& sort, int limit, int pages, bool* ended,
                                                   HistoryLoad* load, const std::string& trace_kind = "");
  // The trace listings' walks of a load of the whole history: their items, and per kind the
  // count and whether a listing came near Reddit's cap.
  Result<std::vector<nlohmann::json>> load_traces(const std::string& username, int limit, int pages, HistoryLoad* load,
                                                  nlohmann::json* summary);
  // The listing walks of items(), each page also given to `load` when there is one.
  Result<nlohmann::json> load_items(const std::string& username, const std::string& path, int limit, int pages,
                                    HistoryLoad* load);
  void begin_listing();
  void end_listing();

  const RedditOptions options_;
  std::unique_ptr<secrets::SecretStore> memory_store_;
  RedditOAuth oauth_;
  TokenKeeper tokens_;
  Pacer pacer_;
  RedditClient client_;
  FactsCache facts_;
  HistoryLoads loads_;
  // Deletes wait while a history load runs: a deleted item used as a page cursor ends the
  // listing early and silently.
  std::mutex listing_mu_;
  std::condition_variable listing_cv_;
  int listings_running_ = 0;
  HistoryExtension extension_;
  ChangeObserver changed_;
};

}  // namespace tidora::service::reddit
