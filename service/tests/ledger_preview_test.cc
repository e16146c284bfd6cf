// A preview kept in the run ledger, against the real service and the sandbox: a preview is a run
// whose items are only checked. No step of its items is ever sent to Reddit or saved as a copy,
// whatever a page asks; its checked items are kept as it goes, so it survives a kill of the
// service and is resumed and finished like any run, with its counts and its report.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

// Each test calls start, then comments, then register_run, which fills run_ and driver_. The other
// helpers build their requests from those two fields, so they mean nothing before a run is
// registered.
class LedgerPreviewTest : public RedditFixture {
 protected:
  // Signs in, loads the account's items and keeps the first count of type comment. A listing that
  // holds too few fails the size check but is still returned.
  json comments(size_t count) {
    sign_in();
    auto load = service_->get("/api/reddit/items?type=comment&limit=100&pages=10");
    EXPECT_EQ(load.status, 200) << load.text;
    json out = json::array();
    for (const auto& item : load.body["items"])
      if (item["type"] == "comment" && out.size() < count) out.push_back(item);
    EXPECT_EQ(out.size(), count);
    return out;
  }
  // The two kinds of job differ only in id and dryRun. archiveFirst stays true for a preview, so
  // the run's savesCopies being false comes from the preview itself. The account is read from
  // items[0], so items must not be empty.
  json job(const json& items, bool preview) {
    return {{"id", preview ? "job-preview" : "job-live"},
            {"action", "editDelete"},
            {"dryRun", preview},
            {"archiveFirst", true},
            {"replacementText", "Removed by Tidora."},
            {"filters", {{"service", "reddit"}, {"accountId", items[0]["accountId"]}}}};
  }
  void register_run(const json& items, bool preview) {
    auto reg = service_->post_json("/api/ledger/runs", {{"job", job(items, preview)}, {"items", items}});
    ASSERT_EQ(reg.status, 200) << reg.text;
    run_ = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
    driver_ = reg.body["driver"];
  }
  // upto is a running total from the start of the run, not a number to add: checked(2) and then
  // checked(5) leave 5 checked, not 7.
  Answer checked(int upto) { return service_->post_json(run_ + "/checked", {{"driver", driver_}, {"upto", upto}}); }
  // Counts edits and deletes over all items in the sandbox's own request log, so it does not rely
  // on what the service says it sent.
  int reddit_writes() {
    int n = 0;
    for (const auto& r : sandbox_get("/__sandbox/requests").body) {
      std::string path = r.value("path", "");
      if (path == "/api/editusertext" || path == "/api/del") ++n;
    }
    return n;
  }
  json head() { return service_->get(run_).body["run"]; }

  // Every claim answers with a driver, and driver_ must be set from it before the next step is
  // sent.
  std::string run_, driver_;
};

TEST_F(LedgerPreviewTest, NoStepOfAPreviewReachesRedditOrTheSavedCopies) {
  start(roomy());
  json items = comments(3);
  register_run(items, true);
  EXPECT_EQ(head()["preview"], true);
  EXPECT_EQ(head()["savesCopies"], false);
  const json record = {{"id", "archive-x"}, {"item", items[0]}};
  struct Ask {
    const char* what;
    json body;
  };
  const std::vector<Ask> asks = {
      {"copy", {{"record", record}}},
      {"edit", {{"text", "Removed by Tidora."}}},
      {"delete", json::object()},
      {"delete", {{"replacementInPlace", true}}},
      {"outcome", {{"outcome", "deleted"}}},
      {"outcome", {{"outcome", "replaced"}}},
      {"outcome", {{"outcome", "skipped"}, {"reason", "because"}}},
      {"outcome", {{"outcome", "failed"}, {"reason", "because"}}},
  };
  // No ask may move an item, so the same three items can take all eight asks each, 24 refusals in
  // total.
  for (int position = 0; position < 3; ++position) {
    for (const auto& ask : asks) {
      json body = ask.body;
      body["driver"] = driver_;
      auto a = service_->post_json(run_ + "/items/" + std::to_string(position) + "/" + ask.what, body);
      EXPECT_EQ(a.status, 409) << ask.what << " " << body.dump() << ": " << a.text;
      // A 409 alone proves little, since a live run also gives it, for example when an item has no
      // saved copy. The error has to name the preview.
      EXPECT_NE(a.body.value("error", "").find("preview"), std::string::npos) << a.text;
    }
  }
  EXPECT_EQ(reddit_writes(), 0);
  EXPECT_EQ(service_->get("/api/archive").body["archiveRecords"].size(), 0u);
  for (const auto& item : items) EXPECT_FALSE(sandbox_item_named(item["remoteId"]).value("deleted", false));
  auto h = head();
  // An outcome that was accepted would have taken its item out of waiting, so all three must still
  // be there.
  EXPECT_EQ(h["counts"]["waiting"], 3) << h.dump();
  EXPECT_EQ(h["done"], 0);
}

TEST_F(LedgerPreviewTest, APreviewKeepsItsCheckedItemsThroughAKillAndFinishesWithItsReport) {
  start(roomy());
  json items = comments(5);
  register_run(items, true);
  ASSERT_EQ(checked(2).status, 200);
  // Asking again for the same slice, or a shorter one, changes nothing.
  auto again = checked(1);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["run"]["counts"]["checked"], 2) << again.text;
  // The run has five items, so 6 is past its end. The refusal leaves the count at 2, as the read
  // after the restart shows.
  EXPECT_EQ(checked(6).status, 400);

  // SIGKILL cannot be caught, so the service has no chance to save on its way out. What is found
  // afterwards was stored before the kill.
  service_->stop(SIGKILL);
  restart_service();
  sign_in();
  auto open = service_->get("/api/ledger/unfinished").body["run"];
  ASSERT_TRUE(open.is_object());
  EXPECT_EQ(open["preview"], true);
  EXPECT_EQ(open["done"], 2);
  EXPECT_EQ(service_->get(run_ + "/items?which=open").body["items"].size(), 3u);
  auto claim = service_->post_json(run_ + "/claim", json::object());
  ASSERT_EQ(claim.status, 200) << claim.text;
  driver_ = claim.body["driver"];
  ASSERT_EQ(service_->post_json(run_ + "/pause", {{"driver", driver_}, {"activeMs", 40}}).status, 200);
  claim = service_->post_json(run_ + "/claim", json::object());
  driver_ = claim.body["driver"];
  // Two items were checked before the kill, so this adds the remaining three.
  ASSERT_EQ(checked(5).status, 200);
  auto finish = service_->post_json(
      run_ + "/finish",
      {{"driver", driver_}, {"summary", {{"matched", 5}, {"dryRun", true}}}, {"logs", json::array()}});
  ASSERT_EQ(finish.status, 200) << finish.text;
  auto h = head();
  EXPECT_EQ(h["state"], "finished");
  EXPECT_EQ(h["counts"]["checked"], 5) << h.dump();
  EXPECT_EQ(h["done"], 5);
  auto report = service_->get(run_ + "/report?limit=10&counts=1");
  ASSERT_EQ(report.status, 200) << report.text;
  EXPECT_EQ(report.body["counts"]["checked"], 5) << report.text;
  EXPECT_EQ(reddit_writes(), 0);
  // A preview's finish leaves the account's totals as they were: it changed nothing.
  auto status = service_->get("/api/reddit/status").body;
  // The default of -1 makes a missing deletedCount fail instead of passing as 0.
  EXPECT_EQ(status["account"].value("deletedCount", -1), 0) << status.dump();
}

TEST_F(LedgerPreviewTest, ALiveRunsItemsAreNotCheckedWithoutAChange) {
  start(roomy());
  json items = comments(2);
  register_run(items, false);
  auto a = checked(2);
  EXPECT_EQ(a.status, 409) << a.text;
  // The refusal must not be partial: neither item may have left waiting.
  EXPECT_EQ(head()["counts"]["waiting"], 2);
}

}  // namespace
}  // namespace tidora::service::testing
