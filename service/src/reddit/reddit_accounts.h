// RedditAccounts: every Reddit account signed in to Tidora, each a RedditAccount of its own (its
// tokens under its own secret-store entry, its own pacer: Reddit's budget is per account and app),
// and which of them the page works with now (`current`, the one signed in or chosen last). The
// list of entries is kept in the secret store beside the tokens, so the accounts are signed in
// again at the next start. The account signed in first keeps the entry Tidora used when it kept one
// account only, so a sign-in kept by an earlier version is found as it was. Thread-safe; an account
// handed out stays usable by its holder after it is signed out.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "net/http_client.h"
#include "reddit/reddit_account.h"
#include "reddit/reddit_options.h"
#include "secrets/secret_store.h"

namespace tidora::service::reddit {

class RedditAccounts {
 public:
  // The secret-store entry that lists the accounts' entries (no token in it).
  static constexpr const char* kIndexKey = "reddit-accounts";

  RedditAccounts(const RedditOptions& options, net::HttpClient& http, Clock& clock, secrets::SecretStore& store);
  ~RedditAccounts();

  // Reads the stored sign-ins in the background.
  void start();

  // The account the page works with: the current signed-in one, else the first signed-in one,
  // else the first entry (signed out). Never null.
  std::shared_ptr<RedditAccount> current();
  // The signed-in account of that user name (letter case aside); null when it is not signed in.
  std::shared_ptr<RedditAccount> find(const std::string& username);
  // The account `username` names, or the current one when `username` is empty; kNotFound with a
  // sentence a person can act on when that account is not signed in.
  Result<std::shared_ptr<RedditAccount>> resolve(const std::string& username);

  // Every account Tidora knows, in the order they were signed in: `username`, `connected`
  // (false when Reddit ended its sign-in) and `current`.
  nlohmann::json list();
  // An account that is never signed in: what a run of an account that is not signed in goes
  // through, so its steps are answered as any signed-out request (and never sent for another).
  std::shared_ptr<RedditAccount> signed_out();

  // Makes the signed-in `username` the current account.
  Status select(const std::string& username);

  // Finishes a sign-in: the account Reddit names is added, or signed in again when Tidora knows
  // it, and becomes the current one. Another account's sign-in is not touched.
  Status complete_sign_in(const std::string& code);
  // Signs `username` out (the current account when empty). Nothing of another account changes;
  // the current account passes to another signed-in one when it was this.
  Result<nlohmann::json> sign_out(const std::string& username);

  // Applied to every account, now and as they are added (see RedditAccount). Set before serving.
  void set_history_extension(RedditAccount::HistoryExtension extension);
  void set_change_observer(RedditAccount::ChangeObserver observer);

 private:
  struct Entry {
    std::string key;  // the secret-store entry of its tokens
    std::shared_ptr<RedditAccount> account;
  };
  std::shared_ptr<RedditAccount> make(const std::string& key);  // call with mu_ held
  void load_index();
  void save_index();  // call with mu_ held
  void wait_index(std::unique_lock<std::mutex>& lock);
  // The entries once the index is read (and, when asked, the signed-out entries and the current name).
  std::vector<Entry> entries_now(std::set<std::string>* gone = nullptr, std::string* current = nullptr);
  std::string free_key(const std::string& username);  // call with mu_ held

  const RedditOptions options_;
  net::HttpClient& http_;
  Clock& clock_;
  secrets::SecretStore& store_;
  std::mutex mu_;
  std::condition_variable index_cv_;
  bool index_loaded_ = false;
  std::vector<Entry> entries_;  // the first is always the first entry's key
  // Entries the person signed out (the first stays, and keeps the name it was signed in as for
  // the User-Agent): listed no more, free for the next sign-in.
  std::set<std::string> signed_out_keys_;
  std::unique_ptr<secrets::SecretStore> nowhere_;  // the never-signed-in account's store
  std::shared_ptr<RedditAccount> signed_out_;
  std::string current_;  // lower-case user name; empty for "the first signed in"
  RedditAccount::HistoryExtension extension_;
  RedditAccount::ChangeObserver observer_;
  std::mutex signin_mu_;  // one sign-in completes at a time
  std::thread loader_;
};

// A user name in the form Tidora compares them in (Reddit's names ignore letter case).
std::string lower_name(std::string name);

}  // namespace tidora::service::reddit
