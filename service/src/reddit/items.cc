/*
 * Turns Reddit's listing records into the UI's items, tells from an item's facts why an edit would
 * be refused, and merges items into one sorted list. map_item builds the item and its ItemFacts
 * together, and not_editable_reason puts those facts into words. map_item also leaves a temporary
 * createdUtc in the item, which merge_newest_first sorts by and then removes, so items have to
 * pass through the merge before they are answered. FactsCache holds facts by fullname behind a
 * mutex.
 */
#include "reddit/items.h"

#include <algorithm>
#include <regex>
#include <set>

#include "core/clock.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

// A missing key, a null or a value of another type gives an empty string, so a sparse record does
// not throw here.
std::string text_of(const json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An item without a numeric time counts as 0 and so sorts as the oldest.
double created_of(const json& item) {
  auto it = item.find("createdUtc");
  return it != item.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

// `facts` may be null. When the child is rejected, `facts` is left untouched.
std::optional<json> map_item(const json& child, const std::string& username, ItemFacts* facts) {
  if (!child.is_object() || !child.contains("data") || !child["data"].is_object()) return std::nullopt;
  std::string kind = text_of(child, "kind");
  if (kind != "t1" && kind != "t3") return std::nullopt;
  const json& d = child["data"];
  std::string name = text_of(d, "name");
  // Gives every mapped item a well-formed string id, which merge_newest_first reads without
  // checking.
  if (!is_thing_id(name)) return std::nullopt;
  bool post = kind == "t3";
  double created = d.contains("created_utc") && d["created_utc"].is_number() ? d["created_utc"].get<double>() : 0;

  json item = {{"id", name},
               {"remoteId", name},
               {"service", "reddit"},
               {"accountId", "reddit-live:" + username},
               {"type", post ? "post" : "comment"},
               {"body", text_of(d, post ? "selftext" : "body")},
               {"location", "r/" + text_of(d, "subreddit")},
               {"createdAt", iso_utc_from_epoch_seconds(created)}};
  if (post) item["title"] = text_of(d, "title");
  // A missing score leaves the key out instead of showing a made-up 0.
  if (d.contains("score") && d["score"].is_number()) item["score"] = d["score"];
  if (post && d.contains("num_comments") && d["num_comments"].is_number()) item["replies"] = d["num_comments"];
  json raw = json::object();
  // `saved`, `gilded` and `distinguished` feed the keep rules that hold such items back.
  for (const char* key : {"permalink", "link_id", "parent_id", "edited", "archived", "is_self", "url", "saved",
                          "gilded", "distinguished"}) {
    if (d.contains(key) && !d[key].is_null()) raw[key] = d[key];
  }
  item["raw"] = raw;

  ItemFacts f;
  f.is_post = post;
  std::string body = item["body"].get<std::string>();
  // Either sign is enough: the author or the text may read "[deleted]". For a post, the text is
  // its selftext.
  f.deleted = text_of(d, "author") == "[deleted]" || body == "[deleted]";
  f.removed = body == "[removed]" || (d.contains("removed_by_category") && !d["removed_by_category"].is_null());
  if (post) {
    // A post record without is_self counts as a non-text post and, without other signs, ends up as
    // "link". Comments keep the default of true.
    f.is_self = d.value("is_self", false);
    if (!f.is_self) {
      // The order decides when several signs are present: a gallery wins over a video, and a video
      // over an image. The search for "video" inside post_hint also matches longer values such as
      // "hosted:video".
      if (d.value("is_gallery", false)) {
        f.post_kind = "gallery";
      } else if (d.value("is_video", false) || text_of(d, "post_hint").find("video") != std::string::npos) {
        f.post_kind = "video";
      } else if (text_of(d, "post_hint") == "image") {
        f.post_kind = "image";
      } else {
        f.post_kind = "link";
      }
      // The page says before a run which posts cannot be replaced, and of which kind.
      item["raw"]["post_kind"] = f.post_kind;
    }
  }
  if (facts) *facts = f;
  item["createdUtc"] = created;  // sort key; removed before answering
  return item;
}

// The first matching reason wins, so an item both deleted and removed is reported as deleted.
// Default facts describe an editable comment and give nothing.
std::optional<std::string> not_editable_reason(const ItemFacts& f) {
  if (f.deleted) return "Reddit refused the edit: this item has been deleted, and deleted items cannot be edited.";
  if (f.removed)
    return "Reddit refused the edit: this item was removed by a moderator, and removed items cannot be edited.";
  if (f.is_post && !f.is_self) {
    return "Reddit refused the edit: this is " + std::string(f.post_kind == "image" ? "an " : "a ") + f.post_kind +
           " post, and " + f.post_kind + " posts cannot be edited.";
  }
  return std::nullopt;
}

// The whole text must match, so "t1_abc" passes but "t1_abc&id=t1_x" does not, although it starts
// with a valid name.
bool is_thing_id(const std::string& text) {
  static const std::regex kThing("t[13]_[0-9a-z]{1,16}");
  return std::regex_match(text, kThing);
}

std::vector<json> merge_newest_first(std::vector<json> items) {
  std::set<std::string> seen;
  std::vector<json> out;
  out.reserve(items.size());
  for (auto& item : items) {
    if (seen.insert(item["id"].get<std::string>()).second) out.push_back(std::move(item));
  }
  // Equal times fall back to the id, compared as text in descending order. Ids are unique by now,
  // so ties come out the same way whatever order the items came in.
  std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
    double ca = created_of(a), cb = created_of(b);
    if (ca != cb) return ca > cb;
    return a["id"].get<std::string>() > b["id"].get<std::string>();
  });
  for (auto& item : out) item.erase("createdUtc");
  return out;
}

void FactsCache::put(const std::string& fullname, const ItemFacts& facts) {
  std::lock_guard lock(mu_);
  facts_[fullname] = facts;
}

std::optional<ItemFacts> FactsCache::get(const std::string& fullname) {
  std::lock_guard lock(mu_);
  auto it = facts_.find(fullname);
  if (it == facts_.end()) return std::nullopt;
  return it->second;
}

// An item not yet in the cache gets an entry here, with its type taken from the prefix: "t3_abc"
// is a post. Other facts already known are kept.
void FactsCache::mark_deleted(const std::string& fullname) {
  std::lock_guard lock(mu_);
  facts_[fullname].deleted = true;
  facts_[fullname].is_post = fullname.rfind("t3_", 0) == 0;
}

}  // namespace tidora::service::reddit
