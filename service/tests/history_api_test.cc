// The local history over real HTTP and a real SQLite file: recording runs, listing saved copies and
// job logs, copies never overwritten, and a recorded run surviving a SIGKILL of the service.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/run_fixtures.h"
#include "tests/service_fixture.h"

namespace tidora::service::testing {
namespace {

// Posts runs built by `sample_run` and reads them back through the copies and logs listings, both
// newest first. A run of n items yields n copies and 2n log lines, and the expected counts rest on
// that. The tests spoil or alter the run before posting when they need a bad or a changed one. The
// last test kills the service and opens the same directory with a second process, so its data can
// only come from disk.
class HistoryApiTest : public ServiceFixture {};

TEST_F(HistoryApiTest, RecordedRunAnswersStoredCopiesAndLogsNewestFirst) {
  auto a = service_->post_json("/api/job-runs", sample_run("job-1", 3));
  ASSERT_EQ(a.status, 200) << a.text;
  ASSERT_EQ(a.body["archiveRecords"].size(), 3u);
  // The id joins the job's id and the item's id. Item 2 was the last of the three, so it comes
  // first.
  EXPECT_EQ(a.body["archiveRecords"][0]["id"], "archive-job-1-t1_item2");
  EXPECT_EQ(a.body["archiveRecords"][2]["item"]["body"], "text of item 0");
  ASSERT_EQ(a.body["logs"].size(), 6u);
  EXPECT_EQ(a.body["logs"][0]["message"], "Deleted t1_item2 on Reddit");

  auto copies = service_->get("/api/archive?limit=2");
  ASSERT_EQ(copies.status, 200);
  ASSERT_EQ(copies.body["records"].size(), 2u);
  // The limit must keep the newest copies, and a copy must read the same here as in the answer to
  // the POST.
  EXPECT_EQ(copies.body["records"][0], a.body["archiveRecords"][0]);
  auto logs = service_->get("/api/job-logs");
  ASSERT_EQ(logs.status, 200);
  EXPECT_EQ(logs.body["logs"], a.body["logs"]);
}

TEST_F(HistoryApiTest, SavingTheSameItemAgainAddsACopyBesideTheFirst) {
  ASSERT_EQ(service_->post_json("/api/job-runs", sample_run("job-1", 1)).status, 200);
  // Same job and same item as before, so only the changed text tells the two copies apart.
  auto second = sample_run("job-1", 1);
  second["archiveRecords"][0]["item"]["body"] = "text the second time";
  ASSERT_EQ(service_->post_json("/api/job-runs", second).status, 200);
  auto copies = service_->get("/api/archive");
  ASSERT_EQ(copies.body["records"].size(), 2u);
  // Both copies share the `id`, which therefore does not identify a single copy; `copyId` does, as
  // checked below.
  EXPECT_EQ(copies.body["records"][0]["id"], copies.body["records"][1]["id"]);
  EXPECT_EQ(copies.body["records"][0]["item"]["body"], "text the second time");
  EXPECT_EQ(copies.body["records"][1]["item"]["body"], "text of item 0");
  EXPECT_NE(copies.body["records"][0]["copyId"], copies.body["records"][1]["copyId"]);
}

TEST_F(HistoryApiTest, LimitsAreBoundedAndCheckedAsWholeNumbers) {
  ASSERT_EQ(service_->post_json("/api/job-runs", sample_run("job-1", 5)).status, 200);
  // Zero is raised to one rather than refused or read as no limit.
  EXPECT_EQ(service_->get("/api/archive?limit=0").body["records"].size(), 1u);
  // A huge limit is accepted and simply answers all five copies.
  EXPECT_EQ(service_->get("/api/archive?limit=999999").body["records"].size(), 5u);
  // Text, a fraction and a sign without digits are errors, unlike whole numbers that are out of
  // range.
  for (const char* bad : {"/api/archive?limit=ten", "/api/job-logs?limit=1.5", "/api/archive?limit=-"}) {
    auto a = service_->get(bad);
    EXPECT_EQ(a.status, 400) << bad;
    EXPECT_TRUE(a.body["error"].is_string()) << bad;
  }
}

TEST_F(HistoryApiTest, MalformedRunsAreRefusedAndStoreNothing) {
  // `spoil` breaks one thing in a valid run, and `names` is the field path the error must quote.
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* names;
  };
  // The case for `archiveRecords[1]` leaves the first record intact, so it shows that later
  // records are checked too and that the message gives the right index.
  std::vector<Case> cases = {
      {"missing summary", [](auto& r) { r.erase("summary"); }, "`summary`"},
      {"items not a list", [](auto& r) { r["items"] = "all"; }, "`items`"},
      {"count as text", [](auto& r) { r["summary"]["deleted"] = "3"; }, "`summary.deleted`"},
      {"unknown action", [](auto& r) { r["job"]["action"] = "purge"; }, "`job.action`"},
      {"record without item", [](auto& r) { r["archiveRecords"][1].erase("item"); }, "`archiveRecords[1].item`"},
      {"item without id", [](auto& r) { r["mutatedItems"][0].erase("id"); }, "`mutatedItems[0].id`"},
      {"bad log level", [](auto& r) { r["logs"][0]["level"] = "loud"; }, "`logs[0].level`"},
      {"accountId missing", [](auto& r) { r["job"]["filters"].erase("accountId"); }, "`job.filters.accountId`"},
  };
  for (const auto& c : cases) {
    // A fresh run for each case, so that one case's damage cannot cause the next one's error. Two
    // items are needed for index 1 to exist.
    auto run = sample_run("job-bad", 2);
    c.spoil(run);
    auto a = service_->post_json("/api/job-runs", run);
    EXPECT_EQ(a.status, 400) << c.what;
    EXPECT_NE(a.body.value("error", "").find(c.names), std::string::npos) << c.what << ": " << a.text;
  }
  // Checked after all the cases: a run stored piece by piece before its bad field was found would
  // leave copies or logs behind.
  EXPECT_EQ(service_->get("/api/archive").body["records"].size(), 0u);
  EXPECT_EQ(service_->get("/api/job-logs").body["logs"].size(), 0u);
}

TEST_F(HistoryApiTest, ARecordedRunSurvivesSigkillOfTheService) {
  ASSERT_EQ(service_->post_json("/api/job-runs", sample_run("job-kept", 50)).status, 200);
  // A process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(service_->stop(SIGKILL), 128 + SIGKILL);
  // The history lives in the process directory, so the restart may take any free port. The killed
  // service's port is free from the moment it dies, and a parallel test may take it before a
  // restart on that same port could bind it.
  ServiceProcess again(dir_.path());
  std::string error;
  ASSERT_TRUE(again.start(&error)) << error;
  // The limit is well above the 50 copies and 100 log lines, so a smaller default cannot pass for
  // lost data.
  auto copies = again.get("/api/archive?limit=1000");
  ASSERT_EQ(copies.status, 200);
  EXPECT_EQ(copies.body["records"].size(), 50u);
  EXPECT_EQ(again.get("/api/job-logs?limit=1000").body["logs"].size(), 100u);
}

}  // namespace
}  // namespace tidora::service::testing
