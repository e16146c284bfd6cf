/*
 * Keeps several Reddit sign-ins side by side and picks the one a request goes through. The
 * entries, the current name and the signed-out keys are shared under mu_; lookups copy the entries
 * through entries_now, then ask each account for its name without the lock. A loader thread
 * started by start reads the stored index, and lookups wait for it. Sign-in and sign-out change
 * the entries and write the index back. Because entries_now takes mu_ itself, code holding mu_
 * must not call it, nor current, find, resolve or list.
 */
#include "reddit/reddit_accounts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tidora::service::reddit {

using nlohmann::json;

std::string lower_name(std::string name) {
  // The cast to unsigned char is required: tolower on a negative char, as a UTF-8 byte can be, is
  // undefined.
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

RedditAccounts::RedditAccounts(const RedditOptions& options, net::HttpClient& http, Clock& clock,
                               secrets::SecretStore& store)
    : options_(options), http_(http), clock_(clock), store_(store), nowhere_(secrets::make_memory_store()) {
  // This entry makes entries_ non-empty from the start, and sign_out never erases it, so front()
  // needs no check.
  entries_.push_back(Entry{TokenKeeper::kFirstSecretKey, make(TokenKeeper::kFirstSecretKey)});
  signed_out_ = std::make_shared<RedditAccount>(options_, http_, clock_, *nowhere_, "nowhere");
}

std::shared_ptr<RedditAccount> RedditAccounts::signed_out() { return signed_out_; }

RedditAccounts::~RedditAccounts() {
  if (loader_.joinable()) loader_.join();
}

std::shared_ptr<RedditAccount> RedditAccounts::make(const std::string& key) {
  auto account = std::make_shared<RedditAccount>(options_, http_, clock_, store_, key);
  if (extension_) account->set_history_extension(extension_);
  if (observer_) account->set_change_observer(observer_);
  return account;
}

void RedditAccounts::start() {
  // The first account is started before the thread exists, because load_index may then grow
  // entries_ at the same time. Call start once: assigning over a std::thread that is still
  // joinable ends the program.
  entries_.front().account->start();
  loader_ = std::thread([this] { load_index(); });
}

void RedditAccounts::load_index() {
  auto stored = store_.load(kIndexKey);
  std::vector<std::string> keys;
  std::string current;
  if (stored.is_ok() && stored->has_value()) {
    // With exceptions off, broken text gives a discarded value that is no object, so only the
    // first entry remains.
    auto index = json::parse(**stored, nullptr, false);
    // An index of another shape lists no further account (each sign-in writes a new one).
    if (index.is_object() && index.contains("keys") && index["keys"].is_array()) {
      for (const auto& key : index["keys"])
        if (key.is_string() && key.get<std::string>() != TokenKeeper::kFirstSecretKey) keys.push_back(key);
    }
    if (index.is_object() && index.contains("current") && index["current"].is_string()) current = index["current"];
  }
  std::lock_guard lock(mu_);
  for (const auto& key : keys) {
    // A key listed twice would otherwise give two accounts sharing one store entry.
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; })) continue;
    auto account = make(key);
    account->start();
    entries_.push_back(Entry{key, std::move(account)});
  }
  if (current_.empty()) current_ = current;
  // Set even when nothing could be read, else callers in wait_index would sleep for good.
  index_loaded_ = true;
  index_cv_.notify_all();
}

void RedditAccounts::wait_index(std::unique_lock<std::mutex>& lock) {
  if (!loader_.joinable()) return;  // never started: nothing stored to wait for
  index_cv_.wait(lock, [this] { return index_loaded_; });
}

void RedditAccounts::save_index() {
  json keys = json::array();
  for (size_t i = 1; i < entries_.size(); ++i) keys.push_back(entries_[i].key);
  json index = {{"keys", keys}, {"current", current_}};
  // Without a store that keeps it the accounts stay signed in for this run only, as their tokens do.
  if (auto s = store_.save(kIndexKey, index.dump()); !s.is_ok())
    std::fprintf(stderr, "tidora-api: the list of Reddit accounts could not be kept (%s)\n", s.message().c_str());
}

std::string RedditAccounts::free_key(const std::string& username) {
  const std::string base = "reddit:" + lower_name(username);
  std::string key = base;
  // For Bob the keys tried are reddit:bob, reddit:bob#2, reddit:bob#3. The plain key can be in use
  // under another name, since a vacant entry keeps its key when a different account takes it.
  for (int n = 2; std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; }); ++n)
    key = base + "#" + std::to_string(n);
  return key;
}

std::vector<RedditAccounts::Entry> RedditAccounts::entries_now(std::set<std::string>* gone, std::string* current) {
  std::unique_lock lock(mu_);
  wait_index(lock);
  if (gone) *gone = signed_out_keys_;
  if (current) *current = current_;
  return entries_;
}

std::shared_ptr<RedditAccount> RedditAccounts::current() {
  std::string wanted;
  std::vector<Entry> entries = entries_now(nullptr, &wanted);
  std::shared_ptr<RedditAccount> first_signed_in;
  for (const auto& e : entries) {
    auto name = e.account->username();
    if (!name) continue;
    // wanted is already lower case, so only the account's name is folded. If the wanted account is
    // no longer signed in, the first signed-in one is used.
    if (!wanted.empty() && lower_name(*name) == wanted) return e.account;
    if (!first_signed_in) first_signed_in = e.account;
  }
  return first_signed_in ? first_signed_in : entries.front().account;
}

std::shared_ptr<RedditAccount> RedditAccounts::find(const std::string& username) {
  std::vector<Entry> entries = entries_now();
  const std::string wanted = lower_name(username);
  for (const auto& e : entries) {
    auto name = e.account->username();
    if (name && lower_name(*name) == wanted) return e.account;
  }
  return nullptr;
}

Result<std::shared_ptr<RedditAccount>> RedditAccounts::resolve(const std::string& username) {
  if (username.empty()) return current();
  if (auto account = find(username)) return account;
  return Status::error(ErrorKind::kNotFound,
                       "u/" + username + " is not signed in to Tidora. Sign in to it on Accounts first.");
}

json RedditAccounts::list() {
  std::set<std::string> gone;
  std::vector<Entry> entries = entries_now(&gone);
  auto now = current()->username();
  json out = json::array();
  for (const auto& e : entries) {
    auto name = e.account->username();
    const std::string shown = name ? *name : e.account->known_username();
    // An account whose sign-in ended by itself stays listed with connected false; one the person
    // signed out is hidden, although its old name may still be known.
    if (shown.empty() || (!name && gone.count(e.key))) continue;
    out.push_back({{"username", shown},
                   {"connected", name.has_value()},
                   {"current", name && now && lower_name(*name) == lower_name(*now)}});
  }
  return out;
}

Status RedditAccounts::select(const std::string& username) {
  auto account = resolve(username);
  if (!account.is_ok()) return account.status();
  std::lock_guard lock(mu_);
  current_ = lower_name(username);
  save_index();
  return Status::ok();
}

Status RedditAccounts::complete_sign_in(const std::string& code) {
  // Held throughout, so two sign-ins cannot choose the same vacant entry, while mu_ stays free for
  // readers.
  std::lock_guard one_at_a_time(signin_mu_);
  auto who = current()->identify(code);
  if (!who.is_ok()) return who.status();
  const std::string name = lower_name(who->username);
  std::shared_ptr<RedditAccount> target;
  std::set<std::string> gone;
  std::vector<Entry> entries = entries_now(&gone);
  // The same account again (signed in, or ended by Reddit) keeps its entry; else the first free one.
  std::shared_ptr<RedditAccount> vacant;
  std::string target_key, vacant_key;
  for (const auto& e : entries) {
    auto signed_in = e.account->username();
    const std::string known = signed_in ? *signed_in : e.account->known_username();
    if (!known.empty() && lower_name(known) == name) {
      target = e.account;
      target_key = e.key;
      break;
    }
    // Say Alice had the first entry. After sign_out its key is in gone, so carol may take it; if
    // Reddit ended the sign-in it is not, so that entry waits for Alice and carol gets another.
    if (!signed_in && (known.empty() || gone.count(e.key)) && !vacant) {
      vacant = e.account;
      vacant_key = e.key;
    }
  }
  if (!target) {
    target = vacant;
    target_key = vacant_key;
  }
  if (!target) {
    std::lock_guard lock(mu_);
    Entry e{free_key(who->username), nullptr};
    e.account = make(e.key);
    target = e.account;
    entries_.push_back(std::move(e));
    // The index names the key before adopt is called, so tokens kept under a new key are not left
    // unlisted.
    save_index();
  }
  if (auto s = target->adopt(*who); !s.is_ok()) return s;
  std::lock_guard lock(mu_);
  signed_out_keys_.erase(target_key);
  current_ = name;
  save_index();
  return Status::ok();
}

Result<json> RedditAccounts::sign_out(const std::string& username) {
  std::string now;
  std::set<std::string> gone;
  std::vector<Entry> entries = entries_now(&gone);
  if (auto c = current()->username()) now = lower_name(*c);
  const std::string wanted = username.empty() ? now : lower_name(username);
  std::optional<Entry> found;
  for (const auto& e : entries) {
    auto signed_in = e.account->username();
    const std::string known = signed_in ? *signed_in : e.account->known_username();
    // The old name may still be known here, but signing the same account out twice must report not
    // found.
    if (!signed_in && gone.count(e.key)) continue;
    // With no name given and nobody signed in, wanted is empty and nothing matches, because known
    // must not be empty.
    if (!known.empty() && lower_name(known) == wanted) {
      found = e;
      break;
    }
  }
  // Nobody signed in (or an account Tidora does not know): nothing to end, as before.
  if (!found) {
    if (!username.empty()) return Status::error(ErrorKind::kNotFound, "u/" + username + " is not signed in to Tidora.");
    return json{{"ok", true}, {"connected", false}};
  }
  // Called without mu_. A failure is returned only after the entry is dropped or marked and the
  // index saved.
  auto out = found->account->disconnect();
  {
    std::lock_guard lock(mu_);
    // The first entry stays (signed out) so that the next sign-in takes the entry an earlier
    // version reads; any other goes with its account.
    if (found->key != TokenKeeper::kFirstSecretKey) {
      entries_.erase(
          std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == found->key; }),
          entries_.end());
    } else {
      signed_out_keys_.insert(found->key);
    }
    // An empty name lets current fall back: with alice and bob signed in and bob current, signing
    // bob out makes alice current.
    if (current_ == wanted) current_.clear();
    save_index();
  }
  if (!out.is_ok()) return out;
  bool any = false;
  // The answer must cover the other accounts too. list takes mu_, so it can run only after the
  // block above has released it.
  for (const auto& a : list()) any = any || a.value("connected", false);
  (*out)["connected"] = any;
  return out;
}

void RedditAccounts::set_history_extension(RedditAccount::HistoryExtension extension) {
  // Storing and applying under one lock leaves no gap for the loader: an entry is either in the
  // loop below or made afterwards with the new value.
  std::lock_guard lock(mu_);
  extension_ = std::move(extension);
  for (auto& e : entries_) e.account->set_history_extension(extension_);
}

void RedditAccounts::set_change_observer(RedditAccount::ChangeObserver observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
  for (auto& e : entries_) e.account->set_change_observer(observer_);
}

}  // namespace tidora::service::reddit
