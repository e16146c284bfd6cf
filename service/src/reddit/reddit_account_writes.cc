// RedditAccount's edits and deletes of exactly the given item: Reddit's refusals told apart, its
// RATELIMIT waited out, and a write that went without an answer read back before it is decided.
#include "core/utf8.h"
#include "net/http_client.h"
#include "reddit/reddit_account.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

// Compared with the number of edit posts so far, including re-sends after a missing answer, not
// with RATELIMIT answers alone.
constexpr int kMaxRatelimitAttempts = 3;
constexpr size_t kMaxCommentText = 10000;
constexpr size_t kMaxPostText = 40000;
// A longer wait is reported to the caller instead of holding the account's requests that long.
constexpr auto kLongestRatelimitWait = std::chrono::minutes(15);

struct RedditError {
  std::string code, message;
};

// The first entry of a `json.errors` list, if any.
std::optional<RedditError> first_error(const json& body) {
  // The body may be a discarded parse result, which is no object and so gives no error entry. The
  // contains test must come first, because operator[] on a const json needs the key to exist.
  if (!body.is_object() || !body.contains("json") || !body["json"].is_object()) return std::nullopt;
  // value returns a copy, and binding it to a const reference keeps that copy alive to the end of
  // the function.
  const json& errors = body["json"].value("errors", json::array());
  if (!errors.is_array() || errors.empty() || !errors[0].is_array() || errors[0].empty()) return std::nullopt;
  RedditError e;
  // An entry is an array with the code first and the message second. ["TOO_LONG", "this is too
  // long", "text"] gives code TOO_LONG and that message; a slot that is not a string leaves its
  // field empty.
  if (errors[0][0].is_string()) e.code = errors[0][0].get<std::string>();
  if (errors[0].size() > 1 && errors[0][1].is_string()) e.message = errors[0][1].get<std::string>();
  return e;
}

// Re-sends of a write that went out without an answer (or with a 5xx) and, read back, was not
// applied; each after a growing pause.
constexpr int kMaxResends = 2;
std::chrono::milliseconds resend_pause(int resent) { return std::chrono::milliseconds(1000LL << (resent - 1)); }

// For " a b \n" the first kept index is 1 and the last is 3, so substr(1, 3) gives "a b". Text of
// white space alone has no first index and gives an empty string, which keeps npos out of the
// arithmetic.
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
                           (what == "edit" ? "edited" : "deleted") + ". Tidora reads " + thing_id +
                           " back before it sends anything for it again.");
}

}  // namespace

Result<std::optional<json>> RedditAccount::read_thing(const std::string& thing_id) {
  // One retry at most: the read-back decides a write that is already late.
  auto res = client_.get("/api/info?id=" + net::form_encode(thing_id), RequestKind::kRun, 1);
  if (!res.is_ok()) return res.status();
  if (res->status != 200) return upstream_error("HTTP " + std::to_string(res->status));
  auto body = json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) {
    return upstream_error("an answer Tidora could not read");
  }
  for (const auto& child : body["data"].value("children", json::array())) {
    if (!child.is_object() || !child.contains("data") || !child["data"].is_object()) continue;
    if (child["data"].value("name", std::string()) == thing_id) return std::optional<json>(child["data"]);
  }
  return std::optional<json>();
}

Result<RedditAccount::Seen> RedditAccount::read_back(const std::string& thing_id) {
  auto data = read_thing(thing_id);
  if (!data.is_ok()) return data.status();
  Seen seen;
  if (!*data) return seen;
  const json& d = **data;
  seen.found = true;
  seen.deleted = d.value("author", std::string()) == "[deleted]";
  const char* field = thing_id.rfind("t3_", 0) == 0 ? "selftext" : "body";
  if (d.contains(field) && d[field].is_string()) seen.text = d[field].get<std::string>();
  return seen;
}

Result<bool> RedditAccount::applied(const std::string& what, const std::string& thing_id, const std::string& text) {
  if (!is_thing_id(thing_id)) return bad_input("`thingId` must be a Reddit comment or post id such as t1_abc123.");
  if (!tokens_.username()) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit before changing items.");
  auto seen = read_back(thing_id);
  if (!seen.is_ok()) return seen.status();
  bool done = what == "edit" ? seen->found && !seen->deleted && trimmed(seen->text) == trimmed(text)
                             : !seen->found || seen->deleted;
  if (done && what != "edit") facts_.mark_deleted(thing_id);
  if (done && changed_) changed_(tokens_.username().value_or(""), thing_id);
  return done;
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
      const auto edited = [&] { return seen->found && !seen->deleted && trimmed(seen->text) == trimmed(text); };
      if (edited()) {
        if (changed_) changed_(tokens_.username().value_or(""), thing_id);
        return json{{"ok", true}, {"thingId", thing_id}};
      }
      if (++resent > kMaxResends) {
        if (res.is_ok()) {
          return upstream_error("Reddit could not edit " + thing_id + " (HTTP " + std::to_string(res->status) +
                                "); try again shortly.");
        }
        return outcome_unknown("edit", thing_id, why);
      }
      client_.hold(resend_pause(resent));
      // A write given up on without an answer may still be on its way inside a Reddit that
      // stalled; it lands as Reddit goes on, often at the very moment of the read above. Read
      // again after the pause. (A 5xx was Reddit's answer: nothing of it is still on its way.)
      if (!res.is_ok()) seen = read_back(thing_id);
      if (!res.is_ok() && seen.is_ok() && edited()) {
        if (changed_) changed_(tokens_.username().value_or(""), thing_id);
        return json{{"ok", true}, {"thingId", thing_id}};
      }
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
        client_.hold(wait + std::chrono::seconds(1));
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
    const auto gone = [&] { return !seen->found || seen->deleted; };
    if (gone()) {
      facts_.mark_deleted(thing_id);
      if (changed_) changed_(tokens_.username().value_or(""), thing_id);
      return json{{"ok", true}, {"thingId", thing_id}};
    }
    if (resent >= kMaxResends) {
      if (res.is_ok()) break;
      return outcome_unknown("delete", thing_id, why);
    }
    client_.hold(resend_pause(resent + 1));
    // As for edits: a delete given up on in a stalled Reddit may land just after the read.
    if (!res.is_ok()) seen = read_back(thing_id);
    if (!res.is_ok() && seen.is_ok() && gone()) {
      facts_.mark_deleted(thing_id);
      if (changed_) changed_(tokens_.username().value_or(""), thing_id);
      return json{{"ok", true}, {"thingId", thing_id}};
    }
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

}  // namespace tidora::service::reddit
