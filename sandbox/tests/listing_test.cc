// The user listings over real HTTP: the envelope, paging to the 1000-item cap per sort, limit,
// before/after/count, deleted items and raw_json.
#include <set>

#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

using nlohmann::json;

class ListingTest : public SandboxTest {
 protected:
  void SetUp() override {
    start();
    token_ = sign_in().access;
  }
  json page(const std::string& query) {
    HttpResponse res = http_->get("/user/tidora_sample/" + query, api(token_));
    EXPECT_EQ(res.status, 200) << query << " " << res.body.substr(0, 200);
    return res.json();
  }
  // Follows `after` from the first page to the end; fails the test on a loop.
  std::vector<json> walk(const std::string& where, const std::string& params) {
    std::vector<json> all;
    std::string after;
    for (int pages = 0; pages < 40; ++pages) {
      json data = page(where + "?raw_json=1&limit=100" + params + (after.empty() ? "" : "&after=" + after))["data"];
      EXPECT_EQ(data["dist"], data["children"].size());
      for (const auto& child : data["children"]) all.push_back(child);
      if (data["after"].is_null()) return all;
      after = data["after"];
    }
    ADD_FAILURE() << "the listing never ended";
    return all;
  }
  std::string token_;
};

TEST_F(ListingTest, EveryListingAndSortIsCappedAtAThousandAndEndsWithNullAfter) {
  json own = items();
  std::size_t live_posts = 0, live_comments = 0;
  for (const auto& i : own) {
    if (i["deleted"]) continue;
    (i["kind"] == "t3" ? live_posts : live_comments)++;
  }
  ASSERT_GT(live_comments, 1000u) << "the sample must reach past the cap";
  ASSERT_LT(live_posts, 1000u);

  struct Case {
    std::string where, params;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"overview", "&sort=new", 1000}, {"overview", "&sort=top&t=all", 1000},
      {"comments", "&sort=new", 1000}, {"comments", "&sort=controversial", 1000},
      {"comments", "&sort=hot", 1000}, {"submitted", "&sort=new", live_posts},
  };
  for (const auto& c : cases) {
    std::vector<json> all = walk(c.where, c.params);
    EXPECT_EQ(all.size(), c.expected) << c.where << c.params;
    std::set<std::string> names;
    std::set<std::string> kinds;
    for (const auto& child : all) {
      names.insert(child["data"]["name"].get<std::string>());
      kinds.insert(child["kind"].get<std::string>());
      EXPECT_EQ(child["data"]["author"], "tidora_sample");
    }
    EXPECT_EQ(names.size(), all.size()) << "no item twice in " << c.where << c.params;
    const std::set<std::string> expected_kinds = c.where == "overview"
                                                     ? std::set<std::string>{"t1", "t3"}
                                                     : std::set<std::string>{c.where == "comments" ? "t1" : "t3"};
    EXPECT_EQ(kinds, expected_kinds) << c.where;
  }
  // Newest first for sort=new, best first for top.
  std::vector<json> newest = walk("overview", "&sort=new");
  for (std::size_t i = 1; i < newest.size(); ++i) {
    ASSERT_GE(newest[i - 1]["data"]["created_utc"].get<double>(), newest[i]["data"]["created_utc"].get<double>());
  }
  std::vector<json> top = walk("comments", "&sort=top");
  for (std::size_t i = 1; i < top.size(); ++i) {
    ASSERT_GE(top[i - 1]["data"]["score"].get<int>(), top[i]["data"]["score"].get<int>());
  }
}

TEST_F(ListingTest, EnvelopeAndLimitFollowReddit) {
  json first = page("overview");
  EXPECT_EQ(first["kind"], "Listing");
  for (const char* key : {"after", "before", "dist", "modhash", "geo_filter", "children"}) {
    EXPECT_TRUE(first["data"].contains(key)) << key;
  }
  EXPECT_TRUE(first["data"]["before"].is_null());
  const std::vector<std::pair<std::string, std::size_t>> limits = {
      {"", 25}, {"?limit=1000", 100}, {"?limit=0", 1}, {"?limit=-5", 1}, {"?limit=abc", 25}, {"?limit=7", 7}};
  for (const auto& [query, size] : limits) {
    EXPECT_EQ(page("comments" + query)["data"]["children"].size(), size) << query;
  }
  // Without a path segment the listing is the overview; the name is case-insensitive.
  EXPECT_EQ(page("")["data"]["children"], first["data"]["children"]);
  HttpResponse upper = http_->get("/user/TIDORA_SAMPLE/overview", api(token_));
  EXPECT_EQ(upper.status, 200);
  HttpResponse missing = http_->get("/user/nobody_here/overview", api(token_));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json(), json({{"message", "Not Found"}, {"error", 404}}));
}

TEST_F(ListingTest, BeforeAndCountPageBackwards) {
  json one = page("overview?limit=10")["data"];
  json two = page("overview?limit=10&count=10&after=" + one["after"].get<std::string>())["data"];
  ASSERT_EQ(two["before"], two["children"][0]["data"]["name"]) << "count fills in before";
  json no_count = page("overview?limit=10&after=" + one["after"].get<std::string>())["data"];
  EXPECT_TRUE(no_count["before"].is_null());
  json back = page("overview?limit=10&count=20&before=" + two["before"].get<std::string>())["data"];
  EXPECT_EQ(back["children"], one["children"]);
  EXPECT_TRUE(back["before"].is_null()) << "nothing before the first page";
  EXPECT_EQ(back["after"], one["after"]);
}

TEST_F(ListingTest, DeletedItemsLeaveTheListingsAndTheirCursorEndsIt) {
  json own = items();
  std::set<std::string> deleted;
  for (const auto& i : own)
    if (i["deleted"]) deleted.insert(i["name"]);
  ASSERT_FALSE(deleted.empty()) << "the sample holds some already deleted items";
  std::vector<json> all = walk("overview", "&sort=top");
  for (const auto& child : all) EXPECT_EQ(deleted.count(child["data"]["name"]), 0u);

  json first = page("overview?limit=5")["data"];
  const std::string last = first["children"][4]["data"]["name"];
  ASSERT_EQ(http_->post_form("/api/del", {{"id", last}, {"api_type", "json"}}, api(token_)).status, 200);
  json after_deleted = page("overview?limit=5&after=" + last)["data"];
  EXPECT_TRUE(after_deleted["children"].empty());
  EXPECT_TRUE(after_deleted["after"].is_null());
  // A cursor naming nothing at all is ignored, as Reddit ignores it.
  const json top = page("overview?limit=5")["data"]["children"];
  EXPECT_EQ(page("overview?limit=5&after=t1_zzzzzzzzz")["data"]["children"], top);
  EXPECT_EQ(page("overview?limit=5&before=t1_zzzzzzzzz")["data"]["children"], top);
  EXPECT_TRUE(page("overview?limit=5&before=" + last)["data"]["children"].empty());
}

TEST_F(ListingTest, TimeWindowAppliesToTopAndControversialOnly) {
  const double week_ago = 1799971200.0 - 7 * 86400;  // the history ends at the fixed end
  now_->store(1799971200.0);
  std::vector<json> week = walk("overview", "&sort=top&t=week");
  for (const auto& child : week) EXPECT_GE(child["data"]["created_utc"].get<double>(), week_ago);
  EXPECT_LT(week.size(), 100u);
  EXPECT_EQ(walk("overview", "&sort=new&t=week").size(), 1000u) << "t is ignored for new";
}

TEST_F(ListingTest, WithoutRawJsonTextsAreEntityEscaped) {
  std::string name;
  for (const auto& i : items()) {
    if (!i["deleted"] && i["kind"] == "t1" && i["body"].get<std::string>().find('&') != std::string::npos) {
      name = i["name"];
      break;
    }
  }
  ASSERT_FALSE(name.empty());
  json raw = http_->get("/api/info?raw_json=1&id=" + name, api(token_)).json();
  json legacy = http_->get("/api/info?id=" + name, api(token_)).json();
  const std::string raw_body = raw["data"]["children"][0]["data"]["body"];
  const std::string legacy_body = legacy["data"]["children"][0]["data"]["body"];
  EXPECT_EQ(legacy_body.find('&') == std::string::npos, false);
  EXPECT_NE(legacy_body.find("&amp;"), std::string::npos);
  EXPECT_EQ(raw_body, item(name)["body"]);
  EXPECT_NE(raw["data"]["children"][0]["data"]["body_html"].get<std::string>().find("<div class=\"md\">"),
            std::string::npos);
}

TEST_F(ListingTest, InfoReturnsKnownThingsDeletedOnesAsDeleted) {
  json own = items();
  std::string deleted, live;
  for (const auto& i : own) {
    if (i["deleted"] && deleted.empty()) deleted = i["name"];
    if (!i["deleted"] && live.empty()) live = i["name"];
  }
  json listing = http_->get("/api/info?raw_json=1&id=" + live + "," + deleted + ",t1_unknown0", api(token_)).json();
  ASSERT_EQ(listing["data"]["children"].size(), 2u);
  EXPECT_EQ(listing["data"]["children"][0]["data"]["name"], live);
  json gone = listing["data"]["children"][1]["data"];
  EXPECT_EQ(gone["author"], "[deleted]");
  EXPECT_FALSE(gone.contains("author_fullname"));
  EXPECT_EQ(gone.contains("body") ? gone["body"] : gone["selftext"], "[deleted]");
  EXPECT_TRUE(listing["data"]["after"].is_null());
}

}  // namespace
}  // namespace tidora::sandbox::testing
