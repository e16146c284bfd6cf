// Saved copies the person can reach however many there are: /api/archive pages newest first with
// a cursor, searches the stored copies in the service, and keeps its earlier answer's shape.
#include <gtest/gtest.h>

#include <set>

#include "net/http_client.h"
#include "tests/run_fixtures.h"
#include "tests/service_fixture.h"

namespace tidora::service::testing {
namespace {

class SavedCopyPagesTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    // 30 copies over three runs; run 2 replaces the texts with words to search for.
    for (int r = 0; r < 3; ++r) {
      auto run = sample_run("job-" + std::to_string(r), 10, "reddit-live:tidora_sample", false, r * 10);
      if (r == 2) {
        for (auto& record : run["archiveRecords"]) record["item"]["accountId"] = "reddit-live:other";
      }
      if (r == 1) {
        int i = 0;
        for (auto& record : run["archiveRecords"]) {
          record["item"]["body"] = i % 2 ? "Crème brûlée recipe, 東京 edition" : "notes about gardening";
          record["item"]["title"] = i == 0 ? "Weekly Thread" : "";
          record["item"]["location"] = i == 0 ? "r/cooking" : "r/test";
          ++i;
        }
      }
      ASSERT_EQ(service_->post_json("/api/job-runs", run).status, 200);
    }
  }
  nlohmann::json page(const std::string& query) {
    auto a = service_->get("/api/archive?" + query);
    EXPECT_EQ(a.status, 200) << query << ": " << a.text.substr(0, 300);
    return a.body;
  }
};

TEST_F(SavedCopyPagesTest, PagesFollowTheCursorNewestFirstOverEveryCopy) {
  std::vector<std::string> ids;
  std::string cursor;
  int pages = 0;
  do {
    auto body = page("limit=7&total=1" + (cursor.empty() ? "" : "&cursor=" + cursor));
    EXPECT_EQ(body["total"], 30);
    for (const auto& record : body["records"]) ids.push_back(record["copyId"]);
    cursor = body["nextCursor"].is_string() ? body["nextCursor"].get<std::string>() : "";
    ++pages;
  } while (!cursor.empty() && pages < 10);
  EXPECT_EQ(pages, 5);
  ASSERT_EQ(ids.size(), 30u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 30u);
  for (size_t i = 1; i < ids.size(); ++i) {
    EXPECT_GT(std::stoi(ids[i - 1].substr(5)), std::stoi(ids[i].substr(5)));
  }
  // The earlier shape holds: a first page of records, each as stored plus copyId and storedAt.
  auto first = page("limit=200");
  EXPECT_EQ(first["records"].size(), 30u);
  EXPECT_TRUE(first["nextCursor"].is_null());
  EXPECT_EQ(first["records"][0]["jobId"], "job-2");
  EXPECT_TRUE(first["records"][0]["storedAt"].is_string());
  EXPECT_EQ(page("limit=30&account=reddit-live:tidora_sample")["records"].size(), 20u);
  EXPECT_EQ(service_->get("/api/archive?cursor=abc").status, 400);
}

TEST_F(SavedCopyPagesTest, SearchFindsWordsInTextTitleSubredditAndAction) {
  struct Case {
    std::string q;
    size_t found;
  };
  std::vector<Case> cases = {
      {"gardening", 5},
      {"GARD", 5},
      {"creme brulee", 5},
      {"recipe 東京", 5},
      {"weekly", 1},
      {"cooking", 1},
      {"replace", 30},
      {"crème gardening", 0},
      {"\"unbalanced", 0},
      {"gardening OR recipe", 0},
      {"title:weekly", 0},
      {"*", 0},
      {"%", 0},
      {"_", 0},
      {"ecipe", 0},
      {"rec", 5},
  };
  for (const auto& c : cases) {
    auto body = page("limit=50&q=" + net::form_encode(c.q));
    EXPECT_EQ(body["records"].size(), c.found) << "q=" << c.q;
    // The export holds exactly the copies the screen finds for the same search.
    auto exported = service_->get("/api/archive/export?format=json&q=" + net::form_encode(c.q));
    ASSERT_EQ(exported.status, 200) << exported.text.substr(0, 300);
    EXPECT_EQ(nlohmann::json::parse(exported.text)["copies"], body["records"]) << "q=" << c.q;
  }
  // A search pages too.
  auto first = page("limit=3&q=gardening");
  ASSERT_TRUE(first["nextCursor"].is_string());
  auto second = page("limit=3&q=gardening&cursor=" + first["nextCursor"].get<std::string>());
  EXPECT_EQ(second["records"].size(), 2u);
  EXPECT_TRUE(second["nextCursor"].is_null());
}

}  // namespace
}  // namespace tidora::service::testing
