/*
 * Runs the item functions on small JSON records built in place, without a network or a clock. The
 * first two tests follow the path a listing takes, from map_item through its facts to
 * not_editable_reason; the last one covers the order and the duplicates of the merge, and names
 * that is_thing_id must reject.
 */
#include "reddit/items.h"

#include <gtest/gtest.h>

namespace tidora::service::reddit {
namespace {

using nlohmann::json;

TEST(ItemsTest, MapsAListingChildToAnItem) {
  json child = {{"kind", "t3"},
                {"data",
                 {{"name", "t3_abc"},
                  {"title", "A title"},
                  {"selftext", "Body"},
                  {"subreddit", "linux"},
                  {"created_utc", 1700000000.0},
                  {"score", 5},
                  {"num_comments", 2},
                  {"is_self", true},
                  {"permalink", "/r/linux/comments/abc/x/"},
                  {"author", "me"},
                  {"edited", false},
                  {"ups", 9},
                  {"body_html", "<p>not kept</p>"}}}};
  ItemFacts facts;
  auto item = map_item(child, "me", &facts);
  ASSERT_TRUE(item.has_value());
  // The merge is used here to strip createdUtc, which would otherwise make the comparison below
  // fail.
  auto merged = merge_newest_first({*item});
  // Compares the whole object, so a field that leaks through, such as ups or body_html, fails the
  // test just like a missing one. The time 1700000000 is the createdAt shown.
  EXPECT_EQ(merged[0],
            json({{"id", "t3_abc"},
                  {"remoteId", "t3_abc"},
                  {"service", "reddit"},
                  {"accountId", "reddit-live:me"},
                  {"type", "post"},
                  {"title", "A title"},
                  {"body", "Body"},
                  {"location", "r/linux"},
                  {"createdAt", "2023-11-14T22:13:20.000Z"},
                  {"score", 5},
                  {"replies", 2},
                  {"raw", {{"permalink", "/r/linux/comments/abc/x/"}, {"edited", false}, {"is_self", true}}}}));
  // The child is a text post that is neither deleted nor removed, so an edit may apply.
  EXPECT_FALSE(not_editable_reason(facts).has_value());
  // A kind other than t1 or t3 is turned away before `facts` is touched, so null is fine here.
  EXPECT_FALSE(map_item({{"kind", "t2"}, {"data", {{"name", "t2_x"}}}}, "me", nullptr).has_value());
}

TEST(ItemsTest, KnowsWhichEditsCanNeverApply) {
  struct Case {
    json data;
    const char* reason;  // part of the reason, or nullptr when editable
  };
  // Each row holds only the members its case needs, so it also shows that map_item copes with
  // sparse records. The row with removed_by_category is a text post, so its refusal can come only
  // from the removal.
  std::vector<Case> cases = {
      {{{"name", "t1_a"}, {"body", "hello"}}, nullptr},
      {{{"name", "t1_a"}, {"body", "[deleted]"}, {"author", "[deleted]"}}, "has been deleted"},
      {{{"name", "t1_a"}, {"body", "[removed]"}}, "removed by a moderator"},
      {{{"name", "t3_a"}, {"is_self", false}, {"url", "https://example.com"}},
       "this is a link post, and link posts cannot be edited."},
      {{{"name", "t3_a"}, {"is_self", false}, {"post_hint", "image"}}, "this is an image post"},
      {{{"name", "t3_a"}, {"is_self", false}, {"is_gallery", true}}, "gallery post"},
      {{{"name", "t3_a"}, {"is_self", true}, {"removed_by_category", "moderator"}}, "removed"},
      {{{"name", "t3_a"}, {"is_self", true}, {"selftext", "text"}}, nullptr},
  };
  for (const auto& c : cases) {
    // The kind is the start of the name: "t3_a" gives "t3".
    std::string kind = c.data["name"].get<std::string>().substr(0, 2);
    ItemFacts facts;
    auto item = map_item({{"kind", kind}, {"data", c.data}}, "me", &facts);
    ASSERT_TRUE(item.has_value()) << c.data.dump();
    auto reason = not_editable_reason(facts);
    // The page learns a post's kind from `raw.post_kind`, the same word the reason names.
    std::string post_kind = (*item)["raw"].value("post_kind", std::string());
    // Rows without is_self count as text here, which matters only for posts; comments go to the
    // other branch, where raw must not name a post kind.
    if (kind == "t3" && !c.data.value("is_self", true)) {
      ASSERT_TRUE(reason.has_value());
      EXPECT_NE(reason->find(post_kind + " post"), std::string::npos) << post_kind;
    } else {
      EXPECT_EQ(post_kind, "") << c.data.dump();
    }
    if (!c.reason) {
      EXPECT_FALSE(reason.has_value()) << c.data.dump();
    } else {
      ASSERT_TRUE(reason.has_value()) << c.data.dump();
      // The table gives only a fragment, so the wording around it may change; the prefix is
      // checked separately, and rfind at position 0 means "starts with".
      EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
      EXPECT_EQ(reason->rfind("Reddit refused the edit: ", 0), 0u);
    }
  }
}

// Times 10, 30, 10 and 20 come out as 30, 20, 10, with the second t1_a dropped.
TEST(ItemsTest, MergeKeepsOnePerFullnameNewestFirst) {
  auto item = [](const char* id, double created) { return json{{"id", id}, {"createdUtc", created}}; };
  auto merged = merge_newest_first({item("t1_a", 10), item("t1_b", 30), item("t1_a", 10), item("t3_c", 20)});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0]["id"], "t1_b");
  EXPECT_EQ(merged[1]["id"], "t3_c");
  EXPECT_EQ(merged[2]["id"], "t1_a");
  EXPECT_FALSE(merged[0].contains("createdUtc"));
  // Covers an empty text, a missing id part, another type, capital letters, and valid names with
  // more text after them, which a search instead of a full match would accept.
  for (const char* bad : {"", "t1_", "t2_abc", "t1_ABC", "t1_abc&id=t1_x", "t3_abc/../del"})
    EXPECT_FALSE(is_thing_id(bad)) << bad;
}

}  // namespace
}  // namespace tidora::service::reddit
