// RedditAccount's undoing of the account's traces: clearing a vote, unsaving, unhiding, each of
// exactly the given thing, with Reddit's refusals told apart and a write without an answer read
// back before it is decided.
#include "net/http_client.h"
#include "reddit/reddit_account.h"
#include "reddit/traces.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

// What one kind of trace needs for its undoing: the endpoint, the permission named when Reddit
// reports it missing, and the wording for messages.
struct TraceWrite {
  const char* path;
  const char* scope;
  const char* undo;  // the undo in words: "clear the vote"
};

// An unknown kind gives nothing, which clear_trace() turns into a bad-input error before anything
// is sent.
std::optional<TraceWrite> write_of(const std::string& kind) {
  if (kind == "vote") return TraceWrite{"/api/vote", "vote", "clear the vote"};
  if (kind == "saved") return TraceWrite{"/api/unsave", "save", "unsave"};
  // Reddit puts unhiding under its "report" permission; there is no "hide" one.
  if (kind == "hidden") return TraceWrite{"/api/unhide", "report", "unhide"};
  return std::nullopt;
}

}  // namespace

// A thing Reddit no longer returns counts as not held. A failed read stays an error, so "not held"
// is never concluded from silence.
Result<bool> RedditAccount::trace_held(const std::string& kind, const std::string& thing_id) {
  if (!is_thing_id(thing_id)) return bad_input("`thingId` must be a Reddit comment or post id such as t1_abc123.");
  auto data = read_thing(thing_id);
  if (!data.is_ok()) return data.status();
  return *data && trace_holds(**data, kind);
}

// Sends the undo once. Unlike edit() and remove() it does not send again after a lost answer, but
// reads the thing back and reports either done or unknown.
Result<json> RedditAccount::clear_trace(const std::string& kind, const std::string& thing_id) {
  const auto write = write_of(kind);
  if (!write) return bad_input("`kind` must be vote, saved or hidden.");
  if (!is_thing_id(thing_id)) return bad_input("`thingId` must be a Reddit comment or post id such as t1_abc123.");
  if (!tokens_.username()) return Status::error(ErrorKind::kUnauthorized, "Sign in to Reddit before changing items.");
  std::vector<std::pair<std::string, std::string>> fields = {{"id", thing_id}};
  // Direction 0 takes a vote away; 1 and -1 would cast one.
  if (kind == "vote") fields.emplace_back("dir", "0");
  auto res = client_.post(write->path, fields);
  if (!res.is_ok() && res.status().kind() != ErrorKind::kNoAnswer) return res.status();
  const json done = {{"ok", true}, {"thingId", thing_id}};
  // The order of the test matters: `res` has a status to read only when it is ok.
  if (!res.is_ok() || res->status >= 500) {
    // As for edits and deletes: what Reddit holds now decides a write that went without an answer.
    const std::string why = res.is_ok() ? "HTTP " + std::to_string(res->status) : res.status().message();
    auto held = trace_held(kind, thing_id);
    // Only a successful read that shows the trace gone counts as done. A failed read and a trace
    // still held both end as unknown.
    if (held.is_ok() && !*held) return done;
    return Status::error(ErrorKind::kNoAnswer, "Reddit did not answer the request to " + std::string(write->undo) +
                                                   " of " + thing_id + " (" + why +
                                                   "), so it is not known whether it went through. Tidora reads " +
                                                   thing_id + " back before it sends anything for it again.");
  }
  // Only a 403 that names the missing scope asks for a new sign-in; any other 403 falls through to
  // the general error below.
  if (res->status == 403 && res->header("www-authenticate").find("insufficient_scope") != std::string::npos) {
    return Status::error(ErrorKind::kUnauthorized,
                         "Tidora's Reddit sign-in does not include the permission to " + std::string(write->undo) +
                             " (Reddit's \"" + write->scope +
                             "\" permission): sign in to Reddit again and allow it. The run goes on by itself then.");
  }
  if (res->status == 400) {
    auto body = json::parse(res->body, nullptr, false);
    // A body that is not an object leaves the reason empty, which leads to the plain refusal.
    const std::string reason = body.is_object() ? body.value("reason", std::string()) : std::string();
    if (reason == "TOO_OLD") {
      return Status::error(ErrorKind::kRefused,
                           "Reddit does not let anyone change a vote on an archived post or comment, so the vote on " +
                               thing_id + " stays.");
    }
    // Falls back to the reason code when Reddit gives no explanation; with neither, the message
    // ends after the id.
    const std::string why = body.is_object() ? body.value("explanation", reason) : std::string();
    return Status::error(ErrorKind::kRefused, "Reddit refused to " + std::string(write->undo) + " of " + thing_id +
                                                  (why.empty() ? "." : ": " + why + "."));
  }
  // A 5xx never gets here, as the read-back above has already decided it.
  if (res->status != 200) {
    return upstream_error("Reddit could not " + std::string(write->undo) + " of " + thing_id + " (HTTP " +
                          std::to_string(res->status) + "); try again shortly.");
  }
  return done;
}

}  // namespace tidora::service::reddit
