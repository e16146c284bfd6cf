#include "reddit/reddit_account.h"

#include "core/utf8.h"
#include "net/http_client.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

// Deleted items still count towards Reddit's cap but are not shown, so a listing that comes close
// to the cap may have been cut.
constexpr int kNearCap = RedditAccount::kListingCap - 100;
constexpr int kMaxRatelimitAttempts = 3;
constexpr size_t kMaxCommentText = 10000;
constexpr size_t kMaxPostText = 40000;
constexpr auto kLongestRatelimitWait = std::chrono::minutes(15);

struct RedditError {
  std::string code, message;
};

// The first entry of a `json.errors` list, if any.
std::optional<RedditError> first_error(const json& body) {
  if (!body.is_object() || !body.contains("json") || !body["json"].is_object()) return std::nullopt;
  const json& errors = body["json"].value("errors", json::array());
  if (!errors.is_array() || errors.empty() || !errors[0].is_array() || errors[0].empty()) return std::nullopt;
  RedditError e;
  if (errors[0][0].is_string()) e.code = errors[0][0].get<std::string>();
  if (errors[0].size() > 1 && errors[0][1].is_string()) e.message = errors[0][1].get<std::string>();
  return e;
}

// Re-sends of a write that went out without an answer and, read back, was not applied.
constexpr int kMaxResends = 2;

std::string trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

Status outcome_unknown(const std::string& what, const std::string& thing_id, const std::string& why) {
  return Status::error(ErrorKind::kNoAnswer,
                       "Reddit did not answer the " + what + " of " + thing_id + " (" + why +
                           ") and Tidora could not read the item back, so it is not known whether it was " +
                           (what == "edit" ? "edited" : "deleted") + ". Check " + thing_id +
                           " on Reddit before running again.");
}

}  // namespace

Result<RedditAccount::Seen> RedditAccount::read_back(const std::string& thing_id) {
  // One retry at most: the read-back decides a write that is already late.
  auto res = client_.get("/api/info?id=" + net::form_encode(thing_id), RequestKind::kRun, 1);
  if (!res.is_ok()) return res.status();
  if (res->status != 200) return upstream_error("HTTP " + std::to_string(res->status));
  auto body = json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
    return upstream_error("an answer Tidora could not read");
  }
  Seen seen;
  for (const auto& child : body["data"].value("children", json::array())) {
    if (!child.is_object() || !child.contains("data") || !child["data"].is_object()) continue;
    const json& d = child["data"];
    if (d.value("name", std::string()) != thing_id) continue;
    seen.found = true;
    seen.deleted = d.value("author", std::string()) == "[deleted]";
    const char* field = thing_id.rfind("t3_", 0) == 0 ? "selftext" : "body";
    if (d.contains(field) && d[field].is_string()) seen.text = d[field].get<std::string>();
  }
  return seen;
}

RedditAccount::RedditAccount(const Config& config, net::HttpClient& http, Clock& clock, secrets::SecretStore& store,
                             store::HistoryHandle& history)
    : config_(config),
      http_(http),
      history_(history),
      memory_store_(secrets::make_memory_store()),
      oauth_(config, http, clock),
      tokens_(store, *memory_store_, oauth_, clock),
      pacer_(clock),
      client_(config, http, clock, pacer_, tokens_) {}

bool RedditAccount::redirect_is_ours() const {
  const std::string path = "/api/auth/reddit/callback";
  std::string port = ":" + std::to_string(config_.port);
  return config_.reddit_redirect_uri == "http://127.0.0.1" + port + path ||
         config_.reddit_redirect_uri == "http://localhost" + port + path;
}

void RedditAccount::start() { tokens_.start_loading(); }

json RedditAccount::config_json() {
  json out = {{"configured", configured()},
              {"loginReady", configured() && redirect_is_ours()},
              {"clientIdSource", config_.reddit_client_id_source},
              {"redirectUri", config_.reddit_redirect_uri},
              {"sandbox", config_.reddit_sandbox},
              {"tokenStorage", tokens_.storage()}};
  std::string note;
  if (!configured()) {
    note = "Tidora has no Reddit client id. Put {\"redditClientId\": \"YOUR_ID\"} in settings.json in " +
           config_.process_dir +
           ", or set TIDORA_REDDIT_CLIENT_ID, using the id of a Reddit \"installed app\" whose redirect URI is " +
           config_.reddit_redirect_uri + ".";
  } else if (tokens_.storage() == "memory") {
    note = "Reddit tokens are kept in memory only, so you will sign in again after Tidora restarts.";
  }
  if (!note.empty()) out["note"] = note;
  return out;
}

Result<std::optional<json>> RedditAccount::account_json() {
  auto name = tokens_.username();
  if (!name) return std::optional<json>();
  std::string id = "reddit-live:" + *name;
  auto history = history_.get();
  if (!history.is_ok()) return history.status();
  auto totals = (*history)->account_totals(id);
  if (!totals.is_ok()) return totals.status();
  json account = {{"id", id},
                  {"service", "reddit"},
                  {"username", *name},
                  {"displayName", "u/" + *name},
                  {"status", "connected"},
                  {"archivedCount", totals->archived},
                  {"deletedCount", totals->deleted}};
  if (totals->last_run_at) account["lastRunAt"] = *totals->last_run_at;
  return std::optional<json>(account);
}

Result<json> RedditAccount::status_json() {
  if (!tokens_.loaded()) {
    // Answer at once; the UI asks again shortly.
    return json{{"connected", false},
                {"configured", configured()},
                {"tokenStorage", tokens_.storage()},
                {"checking", true},
                {"note", "Tidora is reading the saved Reddit sign-in."}};
  }
  auto account = account_json();
  if (!account.is_ok()) return account.status();
  json out = {{"connected", account->has_value()}, {"configured", configured()}, {"tokenStorage", tokens_.storage()}};
  if (account->has_value()) {
    out["username"] = (**account)["username"];
    out["account"] = **account;
  }
  auto rl = pacer_.state();
  if (rl.known) {
    out["rateLimit"] = {{"remaining", rl.remaining}, {"used", rl.used}, {"resetAt", iso_utc(rl.reset_at)}};
  }
  if (auto note = tokens_.note(); !note.empty()) out["note"] = note;
  return out;
}

void RedditAccount::begin_listing() {
  std::lock_guard lock(listing_mu_);
  ++listings_running_;
}

void RedditAccount::end_listing() {
  std::lock_guard lock(listing_mu_);
  --listings_running_;
  listing_cv_.notify_all();
}

Result<std::vector<json>> RedditAccount::walk_listing(const std::string& username, const std::string& path,
                                                      const std::string& sort, int limit, int pages, bool* ended,
                                                      HistoryLoad* load) {
  std::vector<json> items;
  std::string after;
  *ended = false;
  for (int page = 0; page < pages; ++page) {
    std::string query = "/user/" + net::form_encode(username) + "/" + path + "?sort=" + sort +
                        (sort == "new" ? "" : "&t=all") + "&limit=" + std::to_string(limit) + "&show=all";
    if (!after.empty()) query += "&after=" + net::form_encode(after);
    auto res = client_.get(query);
    if (!res.is_ok()) return res.status();
    if (res->status == 403) {
      return Status::error(
          ErrorKind::kUnauthorized,
          "Reddit did not let Tidora read your history. Sign in to Reddit again and allow access to your history.");
    }
    if (res->status == 404)
      return Status::error(ErrorKind::kNotFound, "Reddit does not know the user u/" + username + ".");
    if (res->status != 200) {
      return upstream_error("Reddit could not list your items (HTTP " + std::to_string(res->status) +
                            "); try again shortly.");
    }
    auto body = json::parse(res->body, nullptr, false);
    if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
      return upstream_error("Reddit sent a listing Tidora could not read; try again shortly.");
    }
    const json& data = body["data"];
    const json& children = data.value("children", json::array());
    std::vector<json> page_items;
    for (const auto& child : children) {
      ItemFacts facts;
      auto item = map_item(child, username, &facts);
      if (!item) continue;
      facts_.put((*item)["id"].get<std::string>(), facts);
      if (load) {
        json shown = *item;
        shown.erase("createdUtc");
        page_items.push_back(std::move(shown));
      }
      items.push_back(std::move(*item));
    }
    if (load) load->add_page(std::move(page_items));
    if (!data.contains("after") || !data["after"].is_string() || children.empty()) {
      *ended = true;
      break;
    }
    after = data["after"].get<std::string>();
  }
  return items;
}

Result<json> RedditAccount::history_part(const std::string& load_id, size_t from, std::chrono::milliseconds wait) {
  auto load = loads_.find(load_id, wait);
  if (!load) return Status::error(ErrorKind::kNotFound, "Tidora has no history load " + load_id + " in progress.");
  // Never answered empty-handed while the load runs: a reader waits for the next page.
  return load->part(from, kLongestPart, wait);
}

Result<json> RedditAccount::items(const std::string& type, int limit, int pages, const std::string& load_id) {
  std::string path = type == "post" ? "submitted" : type == "comment" ? "comments" : "overview";
  auto name = tokens_.username();
  if (!name) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit before loading items.");
  std::shared_ptr<HistoryLoad> load = load_id.empty() ? nullptr : loads_.open(load_id);
  begin_listing();
  struct Guard {
    RedditAccount* self;
    HistoryLoad* load;
    std::optional<std::string> error = "The history load ended before it finished.";
    ~Guard() {
      self->end_listing();
      if (load) load->finish(error);
    }
  } guard{this, load.get()};
  auto result = load_items(*name, path, limit, pages, load.get());
  if (result.is_ok()) {
    guard.error.reset();
  } else {
    guard.error = result.status().message();
  }
  return result;
}

Result<json> RedditAccount::load_items(const std::string& username, const std::string& path, int limit, int pages,
                                       HistoryLoad* load) {
  const std::optional<std::string> name = username;

  bool ended = false;
  auto newest = walk_listing(*name, path, "new", limit, pages, &ended, load);
  if (!newest.is_ok()) return newest.status();
  bool capped = static_cast<int>(newest->size()) >= kNearCap;
  std::vector<json> all = std::move(*newest);
  auto add = [&all](std::vector<json>& more) {
    for (auto& item : more) all.push_back(std::move(item));
  };
  // Older items beyond the cap still show up in other orders: the top and controversial lists
  // and, for the overview, the separately capped comment and post lists.
  auto other_orders = [&](const std::string& listing, bool with_newest) -> Status {
    std::vector<std::string> sorts = {"top", "controversial"};
    if (with_newest) {
      auto first = walk_listing(*name, listing, "new", limit, pages, &ended, load);
      if (!first.is_ok()) return first.status();
      bool near_cap = static_cast<int>(first->size()) >= kNearCap;
      add(*first);
      if (!near_cap) return Status::ok();
    }
    for (const auto& sort : sorts) {
      auto more = walk_listing(*name, listing, sort, limit, pages, &ended, load);
      if (!more.is_ok()) return more.status();
      add(*more);
    }
    return Status::ok();
  };
  if (capped) {
    if (path == "overview") {
      for (const char* listing : {"comments", "submitted"}) {
        if (auto s = other_orders(listing, true); !s.is_ok()) return s;
      }
    } else if (auto s = other_orders(path, false); !s.is_ok()) {
      return s;
    }
  }
  json extension = json::object();
  if (extension_) {
    auto added = extension_(*name, path == "submitted" ? "post" : path == "comments" ? "comment" : "all", all, load);
    if (!added.is_ok()) return added.status();
    extension = std::move(*added);
  }
  auto merged = merge_newest_first(std::move(all));
  auto account = account_json();
  if (!account.is_ok()) return account.status();
  json out = {
      {"accountId", "reddit-live:" + *name}, {"username", *name}, {"count", merged.size()}, {"capReached", capped}};
  // A load read in parts has given its items there already.
  if (!load) out["items"] = std::move(merged);
  if (capped) {
    out["note"] = "Reddit lists at most 1000 items in each order, so Tidora merged several orders (" +
                  std::to_string(out["count"].get<size_t>()) +
                  " items). Items that appear in none of them cannot be loaded this way.";
  }
  for (auto& [key, value] : extension.items()) out[key] = value;
  if (load) out["count"] = merged.size() + extension.value("exportOnly", size_t{0});
  if (account->has_value()) out["account"] = **account;
  return out;
}

Result<json> RedditAccount::edit(const std::string& thing_id, const std::string& text) {
  if (!is_thing_id(thing_id)) return bad_input("`thingId` must be a Reddit comment or post id such as t1_abc123.");
  if (text.empty()) return bad_input("`text` must not be empty: Reddit does not accept an empty replacement.");
  // Reddit counts characters, not bytes: 40,000 for a self post's text, 10,000 for a comment.
  const bool post = thing_id.rfind("t3_", 0) == 0;
  if (utf8_length(text) > (post ? kMaxPostText : kMaxCommentText)) {
    return bad_input(post ? "`text` is longer than the 40,000 characters Reddit accepts for a post."
                          : "`text` is longer than the 10,000 characters Reddit accepts for a comment.");
  }
  if (!tokens_.username()) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit before editing items.");
  if (auto facts = facts_.get(thing_id)) {
    if (auto reason = not_editable_reason(*facts)) return Status::error(ErrorKind::kNotEditable, *reason);
  }
  int resent = 0;
  for (int attempt = 1;; ++attempt) {
    auto res = client_.post("/api/editusertext", {{"thing_id", thing_id}, {"text", text}});
    if (!res.is_ok() && res.status().kind() != ErrorKind::kNoAnswer) return res.status();
    // No answer, or Reddit failing after its retries: what Reddit holds now decides. Applied is
    // done; not applied is sent again (a no-answer only); unknown is said to be unknown.
    if (!res.is_ok() || res->status >= 500) {
      std::string why = res.is_ok() ? "HTTP " + std::to_string(res->status) : res.status().message();
      auto seen = read_back(thing_id);
      if (!seen.is_ok()) return outcome_unknown("edit", thing_id, why);
      if (seen->found && !seen->deleted && trimmed(seen->text) == trimmed(text))
        return json{{"ok", true}, {"thingId", thing_id}};
      if (res.is_ok()) {
        return upstream_error("Reddit could not edit " + thing_id + " (HTTP " + std::to_string(res->status) +
                              "); try again shortly.");
      }
      if (++resent > kMaxResends) return outcome_unknown("edit", thing_id, why);
      continue;
    }
    auto body = json::parse(res->body, nullptr, false);
    if (res->status == 200) {
      auto err = first_error(body);
      if (!err) {
        if (changed_) changed_(tokens_.username().value_or(""), thing_id);
        return json{{"ok", true}, {"thingId", thing_id}};
      }
      if (err->code == "RATELIMIT") {
        auto wait = parse_ratelimit_wait(err->message).value_or(std::chrono::seconds(60));
        if (attempt >= kMaxRatelimitAttempts || wait > kLongestRatelimitWait) {
          return upstream_error("Reddit asks Tidora to slow down editing (\"" + err->message +
                                "\"); pause the run and try again later.");
        }
        // Wait as long as Reddit says so that the text is replaced before any delete follows.
        client_.pacer().hold(wait + std::chrono::seconds(1));
        continue;
      }
      if (err->code == "NOT_AUTHOR" || err->code == "NO_THING_ID") {
        return Status::error(ErrorKind::kRefused,
                             "Reddit refused the edit: " + thing_id + " is not yours or no longer exists.");
      }
      if (err->code == "USER_REQUIRED") {
        return Status::error(ErrorKind::kUnauthorized,
                             "Reddit refused the edit because the sign-in has ended. Sign in to Reddit again.");
      }
      if (err->code == "TOO_LONG")
        return Status::error(ErrorKind::kRefused,
                             "Reddit refused the edit: the replacement text is too long (" + err->message + ").");
      return Status::error(ErrorKind::kRefused,
                           "Reddit refused the edit: " + (err->message.empty() ? err->code : err->message) + ".");
    }
    if (res->status == 403) {
      // Reddit answers 403 to edits of link and media posts and of deleted or locked items.
      return Status::error(
          ErrorKind::kNotEditable,
          thing_id.rfind("t3_", 0) == 0
              ? "Reddit refused the edit: this post cannot be edited (link and media posts, and deleted or locked posts, cannot be edited)."
              : "Reddit refused the edit: this comment cannot be edited (it was deleted or locked).");
    }
    if (res->status == 400 && body.is_object()) {
      std::string why = body.value("explanation", body.value("reason", std::string()));
      if (!why.empty()) return Status::error(ErrorKind::kRefused, "Reddit refused the edit: " + why);
    }
    return upstream_error("Reddit could not edit " + thing_id + " (HTTP " + std::to_string(res->status) +
                          "); try again shortly.");
  }
}

Result<json> RedditAccount::remove(const std::string& thing_id) {
  if (!is_thing_id(thing_id)) return bad_input("`thingId` must be a Reddit comment or post id such as t1_abc123.");
  if (!tokens_.username()) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit before deleting items.");
  {
    std::unique_lock lock(listing_mu_);
    listing_cv_.wait(lock, [this] { return listings_running_ == 0; });
  }
  Result<net::InboundResponse> res = upstream_error("not sent");
  for (int resent = 0;; ++resent) {
    res = client_.post("/api/del", {{"id", thing_id}});
    if (!res.is_ok() && res.status().kind() != ErrorKind::kNoAnswer) return res.status();
    if (res.is_ok() && res->status < 500) break;
    // As for edits: a delete without an answer is decided by reading the item back.
    std::string why = res.is_ok() ? "HTTP " + std::to_string(res->status) : res.status().message();
    auto seen = read_back(thing_id);
    if (!seen.is_ok()) return outcome_unknown("delete", thing_id, why);
    if (!seen->found || seen->deleted) {
      facts_.mark_deleted(thing_id);
      return json{{"ok", true}, {"thingId", thing_id}};
    }
    if (res.is_ok()) break;
    if (resent >= kMaxResends) return outcome_unknown("delete", thing_id, why);
  }
  if (res->status != 200) {
    return upstream_error("Reddit could not delete " + thing_id + " (HTTP " + std::to_string(res->status) +
                          "); try again shortly.");
  }
  if (auto err = first_error(json::parse(res->body, nullptr, false))) {
    if (err->code == "USER_REQUIRED") {
      return Status::error(ErrorKind::kUnauthorized,
                           "Reddit refused the delete because the sign-in has ended. Sign in to Reddit again.");
    }
    return Status::error(ErrorKind::kRefused,
                         "Reddit refused the delete: " + (err->message.empty() ? err->code : err->message) + ".");
  }
  facts_.mark_deleted(thing_id);
  if (changed_) changed_(tokens_.username().value_or(""), thing_id);
  return json{{"ok", true}, {"thingId", thing_id}};
}

Result<json> RedditAccount::read_info(const std::vector<std::string>& fullnames, bool background) {
  std::string ids;
  for (const auto& name : fullnames) {
    if (!is_thing_id(name)) return bad_input("`" + name + "` is not a Reddit comment or post id.");
    ids += (ids.empty() ? "" : ",") + name;
  }
  auto res = client_.get("/api/info?id=" + ids, background ? RequestKind::kRun : RequestKind::kLoad);
  if (!res.is_ok()) return res.status();
  if (res->status != 200) {
    return upstream_error("Reddit could not read the items back (HTTP " + std::to_string(res->status) + ").");
  }
  auto body = json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
    return upstream_error("Reddit sent an answer Tidora could not read when reading items back.");
  }
  return body["data"].value("children", json::array());
}

Result<json> RedditAccount::disconnect() {
  auto s = tokens_.sign_out();
  if (!s.is_ok()) return s;
  return json{{"ok", true}, {"connected", false}};
}

Status RedditAccount::complete_sign_in(const std::string& code) {
  auto grant = oauth_.exchange_code(code);
  if (!grant.is_ok()) return grant.status();
  net::OutboundRequest req;
  req.url = config_.reddit_api_base + "/api/v1/me?raw_json=1";
  req.headers = {{"Authorization", "bearer " + grant->access_token}, {"User-Agent", user_agent()}};
  Result<net::InboundResponse> res = upstream_error("not sent");
  {
    auto slot = pacer_.acquire(RequestKind::kLoad);
    res = http_.send(req);
    if (res.is_ok()) {
      slot.note(*res);
    } else {
      slot.note_no_answer();
    }
  }
  if (!res.is_ok())
    return upstream_error("Reddit could not be reached to finish the sign-in: " + res.status().message());
  auto me = json::parse(res->body, nullptr, false);
  if (res->status != 200 || !me.is_object() || !me.contains("name") || !me["name"].is_string()) {
    return upstream_error("Reddit did not say which account signed in (HTTP " + std::to_string(res->status) +
                          "); sign in again.");
  }
  return tokens_.adopt(me["name"].get<std::string>(), *grant);
}

}  // namespace tidora::service::reddit
