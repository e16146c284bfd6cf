// One thing in the sample world: a comment (t1) or a post (t3), with the state Reddit keeps for
// it and the JSON forms Reddit gives it. Plain values; the World's lock guards the live copies.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tidora::sandbox {

enum class Kind { kComment, kPost };

struct Item {
  Kind kind = Kind::kComment;
  std::string id;  // base-36, no prefix
  std::string author;
  std::string subreddit;     // without "r/"; "u_<name>" for posts on the user's own profile
  std::string subreddit_id;  // "t5_…"
  double created_utc = 0;
  int ups = 1;
  int downs = 0;
  // Edit state: edited_at > 0 is the epoch of the last edit; edited_true marks the rare old item
  // whose "edited" is the bare value true.
  double edited_at = 0;
  bool edited_true = false;
  bool archived = false;
  bool locked = false;
  bool deleted = false;
  std::string body;  // comment body or post selftext (empty for link posts)

  // Awards and a moderator's mark, as Reddit shows them ("moderator", or empty).
  int gilded = 0;
  std::string distinguished;

  // The account's own traces on this thing: its vote (1 up, -1 down, 0 none), whether it saved
  // it, whether it hid it (posts only), and when, for the order of its listings.
  int vote = 0;
  bool saved = false;
  bool hidden = false;
  double voted_at = 0;
  double saved_at = 0;
  double hidden_at = 0;

  // Posts.
  std::string title;
  bool is_self = false;
  std::string url;
  std::string domain;
  std::string post_hint;  // "", "image", "link"
  int num_comments = 0;

  // Comments: the post they belong to and what they answer.
  std::string link_id;    // "t3_…"
  std::string parent_id;  // "t3_…" or "t1_…"
  std::string link_title;
  std::string link_author;
  std::string link_permalink;  // absolute
  std::string link_url;

  std::string fullname() const { return (kind == Kind::kComment ? "t1_" : "t3_") + id; }
  int score() const { return ups - downs; }
};

// "t1" or "t3".
std::string kind_prefix(Kind kind);

// The relative permalink Reddit gives the item, e.g. "/r/sub/comments/<post>/<slug>/<comment>/".
std::string permalink(const Item& item);

// The item's "data" object as Reddit's listings and /api/info give it: every field a client
// reads, with "[deleted]" values for a deleted item.
nlohmann::json item_data(const Item& item);

// {"kind": "t1"|"t3", "data": item_data(item)}.
nlohmann::json item_thing(const Item& item);

// Minimal Markdown to the HTML Reddit puts beside a body: paragraphs, escaped, in its wrapper.
std::string body_html(const std::string& markdown);

// Reddit's legacy escaping, applied to every string in a response unless raw_json=1: "&", "<"
// and ">" become entities.
void legacy_escape(nlohmann::json& value);

// Base-36 digits of n, lower case.
std::string base36(std::uint64_t n);

}  // namespace tidora::sandbox
