// The deterministic sample history: the account's own posts and comments, plus the other
// people's posts and comments they answer. The same seed, size, user and end time always give
// the same items, ids and texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "item.h"

namespace tidora::sandbox {

struct SampleHistory {
  std::vector<Item> own;      // the account's items, oldest first
  std::vector<Item> foreign;  // other people's posts and comments that own comments answer
};

// Builds `count` own items spread over a little more than three years up to `end_utc`, over the
// sample subreddits and the user's profile: self posts, link and image posts and comments (some
// replies), some edited, some archived, a few locked or already deleted, bodies from one word to
// several thousand characters, Unicode included.
SampleHistory make_sample_history(std::uint64_t seed, int count, const std::string& user, std::int64_t end_utc);

// One of the sample subreddits.
struct SampleSubreddit {
  const char* name;
  const char* id;
  bool archives;     // the subreddit archives items older than six months
  const char* lang;  // "en", "de", "ja"
};
std::span<const SampleSubreddit> sample_subreddits();

// Puts `comment` in the thread of `post`: the subreddit, and the post's members a comment carries.
void place_in_thread(Item& comment, const Item& post);

}  // namespace tidora::sandbox
