/*
 * Turns a Reddit listing child into the page's item for a vote, a saved thing or a hidden post,
 * and tells from a thing's own flags whether such a trace still stands. Input is checked field by
 * field: a child of the wrong shape gives nothing, while missing texts become empty. The functions
 * keep no state.
 */
#include "reddit/traces.h"

#include "core/clock.h"
#include "reddit/items.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

// A missing, null or non-string value reads as empty instead of throwing.
std::string text_of(const json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// "vote" and "t3_abc" give "vote:t3_abc".
std::string trace_id(const std::string& kind, const std::string& fullname) { return kind + ":" + fullname; }

bool trace_holds(const json& data, const std::string& kind) {
  // Reddit's `likes` is true for an upvote, false for a downvote and null for no vote, so either
  // boolean counts as a vote held.
  if (kind == "vote") return data.contains("likes") && data["likes"].is_boolean();
  // Any kind other than "vote" and "saved" is read as hidden.
  const char* flag = kind == "saved" ? "saved" : "hidden";
  return data.contains(flag) && data[flag].is_boolean() && data[flag].get<bool>();
}

std::optional<json> map_trace(const json& child, const std::string& username, const std::string& kind) {
  if (!child.is_object() || !child.contains("data") || !child["data"].is_object()) return std::nullopt;
  const std::string thing_kind = text_of(child, "kind");
  if (thing_kind != "t1" && thing_kind != "t3") return std::nullopt;
  const json& d = child["data"];
  const std::string name = text_of(d, "name");
  if (!is_thing_id(name)) return std::nullopt;
  const bool post = thing_kind == "t3";
  // Without a numeric time the item is dated at the epoch, 1970, and sorts as the oldest.
  const double created = d.contains("created_utc") && d["created_utc"].is_number() ? d["created_utc"].get<double>() : 0;
  json item = {{"id", trace_id(kind, name)},
               {"remoteId", name},
               {"service", "reddit"},
               {"accountId", "reddit-live:" + username},
               {"type", kind},
               {"title", text_of(d, post ? "title" : "link_title")},
               {"body", text_of(d, post ? "selftext" : "body")},
               {"location", "r/" + text_of(d, "subreddit")},
               {"createdAt", iso_utc_from_epoch_seconds(created)}};
  if (d.contains("score") && d["score"].is_number()) item["score"] = d["score"];
  json raw = {{"thing", post ? "post" : "comment"}};
  for (const char* key : {"permalink", "archived", "author", "gilded", "distinguished"}) {
    if (d.contains(key) && !d[key].is_null()) raw[key] = d[key];
  }
  // `likes` of false gives "down"; null leaves the direction out.
  if (kind == "vote" && d.contains("likes") && d["likes"].is_boolean()) {
    raw["direction"] = d["likes"].get<bool>() ? "up" : "down";
  }
  item["raw"] = std::move(raw);
  item["createdUtc"] = created;
  return item;
}

}  // namespace tidora::service::reddit
