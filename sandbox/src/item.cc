/*
 * Turns an Item into the JSON of a Reddit-style response. item_thing wraps the object from
 * item_data, which replaces a deleted item's author and text and calls permalink and body_html for
 * derived fields. legacy_escape is a separate pass over finished JSON, so the markup body_html
 * wrote has its angle brackets turned into entities there too.
 */
#include "item.h"

#include <cctype>

#include "tidora/html_escape.h"

namespace tidora::sandbox {
namespace {

using nlohmann::json;

// Keeps ASCII letters and digits in lower case and turns each run of other bytes between them into
// one underscore: "Hello, World!" gives "hello_world".
std::string slug(const std::string& title) {
  std::string out;
  bool gap = false;
  // The unsigned type matters: std::isalnum is undefined for most negative values, which a plain
  // char can hold for UTF-8 bytes.
  for (unsigned char c : title) {
    if (std::isalnum(c) && c < 0x80) {
      // The underscore waits for the next kept character, so none appears at either end.
      if (gap && !out.empty()) out += '_';
      out += static_cast<char>(std::tolower(c));
      gap = false;
    } else {
      gap = true;
    }
    // Checked after appending, so a pass that adds an underscore and a character at length 49 ends
    // at 51.
    if (out.size() >= 50) break;
  }
  return out.empty() ? "post" : out;
}

// The JSON type varies: a time, true or false. The time wins if both edit fields are set.
json edited_value(const Item& item) {
  if (item.edited_at > 0) return item.edited_at;
  if (item.edited_true) return true;
  return false;
}

// "t3_abc" gives "abc"; a link_id of three characters or fewer comes back unchanged.
std::string post_id_of(const Item& item) {
  if (item.kind == Kind::kPost) return item.id;
  return item.link_id.size() > 3 ? item.link_id.substr(3) : item.link_id;
}

}  // namespace

std::string kind_prefix(Kind kind) { return kind == Kind::kComment ? "t1" : "t3"; }

std::string base36(std::uint64_t n) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (n == 0) return "0";
  std::string out;
  while (n > 0) {
    // Remainders come out lowest digit first, so each goes in front: 71 gives "z", then "1", hence
    // "1z".
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  }
  return out;
}

std::string permalink(const Item& item) {
  const std::string title = item.kind == Kind::kPost ? item.title : item.link_title;
  std::string link = "/r/" + item.subreddit + "/comments/" + post_id_of(item) + "/" + slug(title) + "/";
  if (item.kind == Kind::kComment) link += item.id + "/";
  return link;
}

std::string body_html(const std::string& markdown) {
  std::string html = "<!-- SC_OFF --><div class=\"md\">";
  std::size_t start = 0;
  // Equality is allowed because text ending in a blank line leaves start at the size, where substr
  // still gives an empty string.
  while (start <= markdown.size()) {
    std::size_t end = markdown.find("\n\n", start);
    std::string para = markdown.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!para.empty()) html += "<p>" + html_escape(para) + "</p>\n";
    if (end == std::string::npos) break;
    start = end + 2;
  }
  html += "</div><!-- SC_ON -->";
  return html;
}

// Works in place and recursively on values; object keys stay as they are. A second run would
// escape again, turning "&amp;" into "&amp;amp;".
void legacy_escape(json& value) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s.find_first_of("&<>") == std::string::npos) return;
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else
        out += c;
    }
    // s refers to the string inside value, so it must not be read after this assignment.
    value = std::move(out);
  } else if (value.is_array() || value.is_object()) {
    for (auto& child : value) legacy_escape(child);
  }
}

json item_data(const Item& item) {
  const bool gone = item.deleted;
  const std::string author = gone ? "[deleted]" : item.author;
  const std::string text = gone ? "[deleted]" : item.body;
  const std::string prefixed =
      item.subreddit.rfind("u_", 0) == 0 ? "u/" + item.subreddit.substr(2) : "r/" + item.subreddit;
  const std::string subreddit_type = item.subreddit.rfind("u_", 0) == 0 ? "user" : "public";

  json d = {
      {"id", item.id},
      {"name", item.fullname()},
      {"author", author},
      {"subreddit", item.subreddit},
      {"subreddit_id", item.subreddit_id},
      {"subreddit_name_prefixed", prefixed},
      {"subreddit_type", subreddit_type},
      {"created", item.created_utc},
      {"created_utc", item.created_utc},
      {"edited", edited_value(item)},
      {"score", item.score()},
      {"ups", item.ups},
      {"downs", 0},
      {"archived", item.archived},
      {"locked", item.locked},
      {"stickied", false},
      {"distinguished", item.distinguished.empty() ? json(nullptr) : json(item.distinguished)},
      {"gilded", item.gilded},
      {"gildings", item.gilded > 0 ? json{{"gid_2", item.gilded}} : json::object()},
      {"all_awardings", json::array()},
      {"total_awards_received", item.gilded},
      {"can_gild", !gone},
      {"over_18", false},
      {"quarantine", false},
      {"saved", item.saved},
      {"likes", item.vote > 0   ? json(true)
                : item.vote < 0 ? json(false)
                                : json(nullptr)},
      {"approved_at_utc", nullptr},
      {"banned_at_utc", nullptr},
      {"author_flair_text", nullptr},
      {"no_follow", true},
      {"send_replies", true},
      {"permalink", permalink(item)},
  };
  if (!gone) d["author_fullname"] = "t2_sample";

  if (item.kind == Kind::kComment) {
    d["body"] = text;
    d["body_html"] = body_html(text);
    d["link_id"] = item.link_id;
    d["parent_id"] = item.parent_id;
    d["link_title"] = item.link_title;
    d["link_author"] = item.link_author;
    d["link_permalink"] = item.link_permalink;
    d["link_url"] = item.link_url;
    d["num_comments"] = item.num_comments;
    d["is_submitter"] = item.link_author == item.author;
    // Set when downs exceed a third of ups: with 30 ups, 10 downs give 0 and 11 give 1.
    d["controversiality"] = item.downs * 3 > item.ups ? 1 : 0;
    d["score_hidden"] = false;
    d["collapsed"] = false;
    d["replies"] = "";
  } else {
    d["title"] = item.title;
    d["selftext"] = text;
    // A deleted text post still gets HTML, since its text is now "[deleted]".
    d["selftext_html"] = item.is_self && !text.empty() ? json(body_html(text)) : json(nullptr);
    d["is_self"] = item.is_self;
    d["url"] = item.url;
    d["domain"] = item.domain;
    d["num_comments"] = item.num_comments;
    // With no votes the ratio is 1.0, which avoids a division by zero; 3 ups and 1 down give 0.75.
    d["upvote_ratio"] = item.ups + item.downs > 0 ? static_cast<double>(item.ups) / (item.ups + item.downs) : 1.0;
    d["is_video"] = false;
    d["pinned"] = false;
    d["spoiler"] = false;
    d["hidden"] = item.hidden;
    d["clicked"] = false;
    d["media"] = nullptr;
    d["link_flair_text"] = nullptr;
    d["removed_by_category"] = gone ? json("deleted") : json(nullptr);
    d["thumbnail"] = item.is_self ? "self" : "default";
    if (!item.post_hint.empty()) d["post_hint"] = item.post_hint;
  }
  return d;
}

json item_thing(const Item& item) { return {{"kind", kind_prefix(item.kind)}, {"data", item_data(item)}}; }

}  // namespace tidora::sandbox
