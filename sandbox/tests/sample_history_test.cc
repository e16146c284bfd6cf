// The sample history: deterministic from its seed, and varied the way a real account is.
#include <set>

#include <gtest/gtest.h>

#include "item.h"
#include "sample_history.h"

namespace tidora::sandbox {
namespace {

constexpr std::int64_t kEnd = 1799971200;

TEST(SampleHistoryTest, TheSameSeedGivesTheSameHistory) {
  auto a = make_sample_history(1, 300, "tidora_sample", kEnd);
  auto b = make_sample_history(1, 300, "tidora_sample", kEnd);
  auto c = make_sample_history(2, 300, "tidora_sample", kEnd);
  ASSERT_EQ(a.own.size(), 300u);
  for (std::size_t i = 0; i < a.own.size(); ++i) {
    EXPECT_EQ(item_data(a.own[i]), item_data(b.own[i])) << i;
  }
  int differing = 0;
  for (std::size_t i = 0; i < a.own.size(); ++i) differing += a.own[i].body != c.own[i].body;
  EXPECT_GT(differing, 250);
  EXPECT_TRUE(make_sample_history(1, 0, "u", kEnd).own.empty());
}

TEST(SampleHistoryTest, TheDefaultHistoryIsVaried) {
  auto h = make_sample_history(1, 1500, "tidora_sample", kEnd);
  std::set<std::string> subreddits, names;
  int comments = 0, self_posts = 0, link_posts = 0, edited = 0, archived = 0, deleted = 0, unicode = 0, one_word = 0,
      replies = 0, profile = 0;
  double oldest = kEnd, newest = 0;
  std::size_t longest = 0;
  for (const Item& item : h.own) {
    names.insert(item.fullname());
    subreddits.insert(item.subreddit);
    oldest = std::min(oldest, item.created_utc);
    newest = std::max(newest, item.created_utc);
    if (item.kind == Kind::kComment) {
      ++comments;
      EXPECT_LE(item.body.size(), 10000u * 4);
      replies += item.parent_id.rfind("t1_", 0) == 0;
    } else {
      (item.is_self ? self_posts : link_posts)++;
      if (!item.is_self) {
        EXPECT_EQ(item.body, "");
      }
    }
    profile += item.subreddit == "u_tidora_sample";
    edited += item.edited_at > 0 || item.edited_true;
    archived += item.archived;
    deleted += item.deleted;
    longest = std::max(longest, item.body.size());
    one_word += !item.body.empty() && item.body.find(' ') == std::string::npos;
    for (unsigned char ch : item.body) {
      if (ch >= 0x80) {
        ++unicode;
        break;
      }
    }
    EXPECT_LE(item.created_utc, kEnd);
    if (item.edited_at > 0) {
      EXPECT_GT(item.edited_at, item.created_utc);
    }
  }
  EXPECT_EQ(names.size(), 1500u) << "fullnames are unique";
  EXPECT_GE(subreddits.size(), 9u);  // at least 8 subreddits plus the profile
  EXPECT_GE((newest - oldest) / (365 * 86400.0), 3.0);
  EXPECT_GT(comments, 1050);  // past the listing cap
  EXPECT_GT(self_posts, 50);
  EXPECT_GT(link_posts, 50);
  EXPECT_GT(edited, 50);
  EXPECT_GT(archived, 100);
  EXPECT_GT(deleted, 0);
  EXPECT_GT(unicode, 50);
  EXPECT_GT(one_word, 20);
  EXPECT_GT(replies, 50);
  EXPECT_GT(profile, 0);
  EXPECT_GE(longest, 2000u);
}

}  // namespace
}  // namespace tidora::sandbox
