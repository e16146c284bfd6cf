// Edits and deletes through the run ledger against the sandbox: each names its run and item, is
// sent only once the item's copy is committed, touches exactly that item, and leaves its outcome
// (with Reddit's reason when refused) in the ledger.
#include <gtest/gtest.h>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

class LedgerRedditTest : public RedditFixture {};

TEST_F(LedgerRedditTest, ChangesGoThroughTheLedgerToExactlyTheirItem) {
  sandbox::Options o;
  o.budget = 100000;
  start(o);
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=10");
  ASSERT_EQ(load.status, 200);
  json comment, link;
  for (const auto& item : load.body["items"]) {
    bool self = item["raw"].value("is_self", true);
    if (comment.is_null() && item["type"] == "comment") comment = item;
    if (link.is_null() && item["type"] == "post" && !self) link = item;
  }
  ASSERT_FALSE(comment.is_null() || link.is_null());
  json job = {{"id", "job-r"},
              {"action", "editDelete"},
              {"dryRun", false},
              {"archiveFirst", true},
              {"replacementText", "Removed by Tidora."},
              {"filters", {{"service", "reddit"}, {"accountId", comment["accountId"]}}}};
  auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", json::array({comment, link})}});
  ASSERT_EQ(reg.status, 200) << reg.text;
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];
  auto before = sandbox_items();
  auto copy = [&](int pos, const json& item) {
    return service_->post_json(
        run + "/items/" + std::to_string(pos) + "/copy",
        {{"driver", driver}, {"record", {{"id", "archive-" + item["id"].get<std::string>()}, {"item", item}}}});
  };

  // No copy yet: nothing is sent to Reddit.
  int edits = count_requests("/api/editusertext");
  EXPECT_EQ(service_->post_json(run + "/items/0/edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status,
            409);
  EXPECT_EQ(count_requests("/api/editusertext"), edits);

  ASSERT_EQ(copy(0, comment).status, 200);
  auto edit = service_->post_json(run + "/items/0/edit", {{"driver", driver}, {"text", "Removed by Tidora."}});
  ASSERT_EQ(edit.status, 200) << edit.text;
  EXPECT_EQ(edit.body["state"], "replaced");
  auto del = service_->post_json(run + "/items/0/delete", {{"driver", driver}});
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["state"], "deleted");

  ASSERT_EQ(copy(1, link).status, 200);
  auto refused = service_->post_json(run + "/items/1/edit", {{"driver", driver}, {"text", "Removed by Tidora."}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["code"], "not_editable");

  auto report = service_->get(run + "/items").body["items"];
  EXPECT_EQ(report[0]["state"], "deleted");
  EXPECT_FALSE(report[0]["replacedAt"].is_null());
  EXPECT_EQ(report[1]["state"], "skipped");
  EXPECT_NE(report[1]["reason"].get<std::string>().find("cannot be edited"), std::string::npos);
  // A finished item's steps are not sent again: a page that lost their answers in a crash hears
  // them done, and an item refused for good stays refused.
  int deletes = count_requests("/api/del");
  edits = count_requests("/api/editusertext");
  for (const char* step : {"edit", "delete"}) {
    auto again = service_->post_json(run + "/items/0/" + step, {{"driver", driver}, {"text", "Removed by Tidora."}});
    EXPECT_EQ(again.status, 200) << again.text;
    EXPECT_EQ(again.body["alreadyDone"], true) << again.text;
    EXPECT_EQ(again.body["state"], "deleted");
  }
  EXPECT_EQ(service_->post_json(run + "/items/1/edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status,
            409);
  EXPECT_EQ(count_requests("/api/del"), deletes);
  EXPECT_EQ(count_requests("/api/editusertext"), edits);

  // Only the comment changed on Reddit.
  auto after = sandbox_items();
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      ++changed;
      EXPECT_EQ(after[i]["name"], comment["id"]);
    }
  }
  EXPECT_EQ(changed, 1);
}

// Reddit failing every request while a delete is sent: the answer says Reddit is unavailable (so the
// page waits and tries again), the item stays open as replaced, and once Reddit answers the delete
// goes through without the edit being sent a second time.
TEST_F(LedgerRedditTest, AnOutageAnswersACodeToWaitOnAndTheResumedItemIsNotEditedTwice) {
  start(roomy());
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=10");
  ASSERT_EQ(load.status, 200);
  json comment;
  for (const auto& item : load.body["items"])
    if (comment.is_null() && item["type"] == "comment" && !item["raw"].value("archived", false)) comment = item;
  ASSERT_FALSE(comment.is_null());
  json job = {{"id", "job-o"},
              {"action", "editDelete"},
              {"dryRun", false},
              {"archiveFirst", true},
              {"replacementText", "Removed by Tidora."},
              {"filters", {{"service", "reddit"}, {"accountId", comment["accountId"]}}}};
  auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", json::array({comment})}});
  ASSERT_EQ(reg.status, 200) << reg.text;
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  std::string driver = reg.body["driver"];
  ASSERT_EQ(
      service_
          ->post_json(run + "/items/0/copy", {{"driver", driver}, {"record", {{"id", "archive-o"}, {"item", comment}}}})
          .status,
      200);
  ASSERT_EQ(service_->post_json(run + "/items/0/edit", {{"driver", driver}, {"text", "Removed by Tidora."}}).status,
            200);

  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"failEvery", 1}}).status, 200);
  auto down = service_->post_json(run + "/items/0/delete", {{"driver", driver}});
  EXPECT_GE(down.status, 500) << down.text;
  std::string code = down.body.value("code", "");
  EXPECT_TRUE(code == "reddit_unavailable" || code == "outcome_unknown") << down.text;
  auto held = service_->get(run + "/items").body["items"][0];
  EXPECT_EQ(held["state"], "replaced") << held.dump();

  ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"failEvery", 0}}).status, 200);
  for (const char* step : {"edit", "delete"}) {
    auto again = service_->post_json(run + "/items/0/" + step, {{"driver", driver}, {"text", "Removed by Tidora."}});
    EXPECT_EQ(again.status, 200) << step << ": " << again.text;
  }
  EXPECT_EQ(count_requests("/api/editusertext", 200), 1);
  EXPECT_EQ(service_->get(run + "/items").body["items"][0]["state"], "deleted");
}

}  // namespace
}  // namespace tidora::service::testing
