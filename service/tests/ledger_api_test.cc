// The run ledger over real HTTP and a real SQLite file: a run kept item by item with its copies
// committed before any change, refusals of anything out of order, a run surviving a SIGKILL of the
// service, and a full disk pausing a run before the change.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/run_fixtures.h"
#include "tests/service_process.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

// Builds a job that registration accepts. `dryRun` stays false because a preview is refused there,
// and `copies` becomes `archiveFirst`. The id is a parameter since some tests try a second job
// beside the first.
json ledger_job(const std::string& id, const std::string& action = "editDelete", bool copies = true) {
  return {{"id", id},
          {"action", action},
          {"dryRun", false},
          {"archiveFirst", copies},
          {"replacementText", "Removed by Tidora."},
          {"filters", {{"service", "reddit"}, {"accountId", "reddit-live:tidora_sample"}}}};
}

// The record's id is built from the job and the item, such as `archive-job-1-t1_item0`, so saving
// the same item's copy again sends the same id. The tests of repeated copies rest on this.
json copy_of(const json& item, const std::string& job) {
  return {{"id", "archive-" + job + "-" + item["id"].get<std::string>()},
          {"item", item},
          {"archivedAt", "2026-12-18T10:00:00.000Z"},
          {"jobId", job},
          {"action", "editDelete"}};
}

// Drives the ledger through a real service process started on a temporary directory. A test
// registers a run, keeps the run id and the driver from the answer, and passes both to `step`,
// which must save an item's copy before its outcome or change. `start` can be called again within
// a test, on the same directory to see what outlived the process, or on another one.
class LedgerApiTest : public ::testing::Test {
 protected:
  void start(const std::string& dir) {
    service_ = std::make_unique<ServiceProcess>(dir);
    std::string error;
    ASSERT_TRUE(service_->start(&error)) << error;
  }
  void SetUp() override { start(dir_.path()); }

  // Registers a run over `count` sample items; answers {run, driver}.
  json register_run(int count, const std::string& action = "editDelete") {
    json items = json::array();
    for (int i = 0; i < count; ++i) items.push_back(sample_item("t1_item" + std::to_string(i)));
    auto a = service_->post_json("/api/ledger/runs", {{"job", ledger_job("job-1", action)}, {"items", items}});
    EXPECT_EQ(a.status, 200) << a.text;
    return a.body;
  }
  // Leaves the answer unchecked, because many callers expect a refusal. The driver is not added
  // here: it belongs in `body`, which lets a test send a wrong one or none.
  Answer step(std::int64_t run, int position, const std::string& what, json body) {
    return service_->post_json(
        "/api/ledger/runs/" + std::to_string(run) + "/items/" + std::to_string(position) + "/" + what, body);
  }

  // Declared before `service_`, so it is destroyed after it: the process handle goes first and the
  // directory last.
  TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
};

TEST_F(LedgerApiTest, ARunKeepsEachItemsStateAndItsCopiesAsItGoes) {
  auto reg = register_run(3, "delete");
  std::int64_t run = reg["run"]["runId"];
  std::string driver = reg["driver"];
  EXPECT_EQ(reg["run"]["state"], "working");
  EXPECT_EQ(reg["run"]["counts"]["waiting"], 3);

  // A copy is committed and listed at once, and saving it again adds nothing.
  auto item0 = sample_item("t1_item0");
  for (int i = 0; i < 2; ++i) {
    auto c = step(run, 0, "copy", {{"driver", driver}, {"record", copy_of(item0, "job-1")}, {"activeMs", 1200}});
    ASSERT_EQ(c.status, 200) << c.text;
  }
  EXPECT_EQ(service_->get("/api/archive").body["records"].size(), 1u);

  // Outcomes decided in the page: deleted, skipped with its reason, failed for a passing reason.
  ASSERT_EQ(step(run, 0, "outcome", {{"driver", driver}, {"outcome", "deleted"}}).status, 200);
  ASSERT_EQ(step(run, 1, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_item1"), "job-1")}}).status,
            200);
  ASSERT_EQ(
      step(run, 1, "outcome", {{"driver", driver}, {"outcome", "skipped"}, {"reason", "Already deleted."}}).status,
      200);
  ASSERT_EQ(step(run, 2, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_item2"), "job-1")}}).status,
            200);
  ASSERT_EQ(step(run, 2, "outcome",
                 {{"driver", driver}, {"outcome", "failed"}, {"reason", "Network failure."}, {"transient", true}})
                .status,
            200);

  auto head = service_->get("/api/ledger/runs/" + std::to_string(run)).body["run"];
  EXPECT_EQ(head["counts"], json({{"waiting", 0},
                                  {"copied", 0},
                                  {"replaced", 0},
                                  {"deleted", 1},
                                  {"skipped", 1},
                                  {"failed", 1},
                                  {"checked", 0}}));
  EXPECT_EQ(head["done"], 2);
  EXPECT_EQ(head["remaining"], 1);
  EXPECT_EQ(head["activeMs"], 1200);

  // The open items are those a resume does again; the retryable ones failed for a passing reason.
  auto open = service_->get("/api/ledger/runs/" + std::to_string(run) + "/items?which=open").body["items"];
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]["position"], 2);
  auto skipped = service_->get("/api/ledger/runs/" + std::to_string(run) + "/items?which=skipped").body["items"];
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0]["reason"], "Already deleted.");
  EXPECT_EQ(skipped[0]["item"]["id"], "t1_item1");
  EXPECT_EQ(service_->get("/api/ledger/runs/" + std::to_string(run) + "/items?which=retryable").body["items"].size(),
            1u);

  // A finished item is never done again: its delete is answered as done, and the item refused for
  // good is refused again.
  auto again = step(run, 0, "delete", {{"driver", driver}});
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["alreadyDone"], true);
  EXPECT_EQ(step(run, 1, "delete", {{"driver", driver}}).status, 409);

  auto fin = service_->post_json("/api/ledger/runs/" + std::to_string(run) + "/finish",
                                 {{"driver", driver},
                                  {"summary", {{"deleted", 1}}},
                                  {"logs", json::array({{{"id", "l1"}, {"level", "info"}, {"message", "done"}}})}});
  ASSERT_EQ(fin.status, 200) << fin.text;
  EXPECT_EQ(fin.body["run"]["state"], "finished");
  EXPECT_EQ(fin.body["archiveRecords"].size(), 3u);
  EXPECT_EQ(fin.body["logs"][0]["id"], "l1");
  EXPECT_TRUE(service_->get("/api/ledger/unfinished").body["run"].is_null());
  EXPECT_EQ(service_->get("/api/ledger/runs").body["runs"][0]["runId"], run);
}

TEST_F(LedgerApiTest, OutOfOrderAndUnknownCallsAreRefusedWithAnError) {
  auto reg = register_run(2);
  std::int64_t run = reg["run"]["runId"];
  std::string driver = reg["driver"];
  std::string r = "/api/ledger/runs/" + std::to_string(run);
  json items = json::array({sample_item("t1_x")});
  struct Case {
    const char* what;
    std::function<Answer()> call;
    int status;
    const char* says;
  };
  std::vector<Case> cases = {
      {"unknown run", [&] { return service_->get("/api/ledger/runs/999"); }, 404, "no run 999"},
      {"unknown run's items", [&] { return service_->get("/api/ledger/runs/999/items"); }, 404, "no run 999"},
      {"unknown item",
       [&] {
         return step(run, 7, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_x"), "job-1")}});
       },
       404, "no item at position 7"},
      {"a second run",
       [&] {
         return service_->post_json("/api/ledger/runs", {{"job", ledger_job("job-2")}, {"items", items}});
       },
       409, "Resume or stop it"},
      {"a change before its copy",
       [&] {
         return step(run, 0, "delete", {{"driver", driver}});
       },
       409, "No saved copy"},
      {"another page's driver",
       [&] {
         return step(run, 0, "copy", {{"driver", "x"}, {"record", copy_of(sample_item("t1_x"), "job-1")}});
       },
       409, "took over"},
      {"a copy without its item",
       [&] {
         return step(run, 0, "copy", {{"driver", driver}, {"record", {{"id", "a"}}}});
       },
       400, "`record`"},
      {"an unknown outcome",
       [&] {
         return step(run, 0, "outcome", {{"driver", driver}, {"outcome", "vanished"}});
       },
       400, "`outcome`"},
      {"no driver",
       [&] {
         return step(run, 0, "outcome", {{"outcome", "deleted"}});
       },
       400, "`driver`"},
      {"unknown item list", [&] { return service_->get(r + "/items?which=some"); }, 400, "`which`"},
  };
  for (const auto& c : cases) {
    auto a = c.call();
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    EXPECT_NE(a.body.value("error", "").find(c.says), std::string::npos) << c.what << ": " << a.text;
  }
  // Registrations refused whole, each naming what is wrong; the items are kept as sent, so each
  // must be checked as JSON, not only its shape.
  std::string job = ledger_job("j").dump();
  std::vector<std::pair<std::string, std::string>> bodies = {
      {json{{"job", ledger_job("j")}}.dump(), "`items` is missing"},
      {json{{"items", items}}.dump(), "`job` is missing"},
      {json{{"job", ledger_job("j")}, {"items", json::array({{{"id", "a"}}})}}.dump(), "`items[0].remoteId`"},
      {json{{"job", {{"id", "j"}, {"action", "edit"}, {"dryRun", "yes"}, {"filters", {{"accountId", "a"}}}}},
            {"items", items}}
           .dump(),
       "`job.dryRun` must be true or false"},
      {R"({"job": )" + job + R"(, "items": [{"remoteId": "t1_a"}, {"remoteId": "t1_b", "body": tru}]})",
       "`items[1]` is not valid JSON"},
      {R"({"job": )" + job + R"(, "items": [["remoteId", "t1_a"]]})", "`items[0]` must be an object"},
      {R"({"job": )" + job + R"(, "items": [{"remoteId": "t1_a", "raw": {"remoteId": 1}}, {"remoteId": 7}]})",
       "`items[1].remoteId`"},
      {R"({"job": )" + job + R"(, "items": [{"remoteId": "t1_a"}], "note": nul})", "not valid JSON"},
      {R"({"job": )" + job + R"(, "items": [], "items": [{"remoteId": "t1_a"}]})", "`items` is given twice"},
      // Bytes that are not UTF-8, in the name of a member the service does not use.
      {R"({"job": )" + job + R"(, "items": [{"remoteId": "t1_a"}], "n)" + std::string("\xff") + R"(te": 1})",
       "must be a JSON object"},
  };
  for (const auto& [body, says] : bodies) {
    auto a = service_->post("/api/ledger/runs", body);
    EXPECT_EQ(a.status, 400) << body << ": " << a.text;
    EXPECT_NE(a.body.value("error", "").find(says), std::string::npos) << body << ": " << a.text;
  }

  // A second page claims the run: from then on the first page's steps are refused.
  auto claim = service_->post(r + "/claim", "{}");
  ASSERT_EQ(claim.status, 200) << claim.text;
  auto old_page = step(run, 0, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_item0"), "job-1")}});
  EXPECT_EQ(old_page.status, 409);
  EXPECT_NE(old_page.body.value("error", "").find("took over"), std::string::npos) << old_page.text;
  driver = claim.body["driver"];

  // Stopped, the run takes no further step, and a new run may start.
  ASSERT_EQ(service_->post(r + "/stop", "{}").status, 200);
  EXPECT_EQ(step(run, 0, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_item0"), "job-1")}}).status,
            409);
  EXPECT_EQ(service_->post(r + "/claim", "{}").status, 409);
  EXPECT_EQ(service_->post_json("/api/ledger/runs", {{"job", ledger_job("job-2")}, {"items", items}}).status, 200);
}

// A run registered in pieces: pieces only in order (one sent again after a lost answer is taken
// as received), no run before the last piece, the run then whole and in order.
TEST_F(LedgerApiTest, ARunRegisteredInPiecesBecomesWholeOnlyWithItsLastPiece) {
  auto piece = [&](std::int64_t draft, int from, int count) {
    json items = json::array();
    for (int i = from; i < from + count; ++i) items.push_back(sample_item("t1_p" + std::to_string(i)));
    return service_->post_json("/api/ledger/drafts/" + std::to_string(draft) + "/items",
                               {{"from", from}, {"items", items}});
  };
  auto start = service_->post_json("/api/ledger/drafts", {{"job", ledger_job("job-p")}, {"total", 5}});
  ASSERT_EQ(start.status, 200) << start.text;
  std::int64_t draft = start.body["draftId"];
  std::string at = "/api/ledger/drafts/" + std::to_string(draft);
  struct Case {
    const char* what;
    std::function<Answer()> call;
    int status;
    int received;  // -1: an error is answered
  };
  std::vector<Case> cases = {
      {"the first piece", [&] { return piece(draft, 0, 2); }, 200, 2},
      {"registered too soon", [&] { return service_->post_json(at + "/register", json::object()); }, 409, -1},
      {"a gap", [&] { return piece(draft, 3, 2); }, 409, -1},
      {"the first piece again", [&] { return piece(draft, 0, 2); }, 200, 2},
      {"past the total", [&] { return piece(draft, 2, 4); }, 400, -1},
      {"the last piece", [&] { return piece(draft, 2, 3); }, 200, 5},
      {"an unknown draft", [&] { return piece(draft + 1, 0, 1); }, 404, -1},
      {"no total",
       [&] {
         return service_->post_json("/api/ledger/drafts", {{"job", ledger_job("j")}});
       },
       400, -1},
  };
  for (const auto& c : cases) {
    auto a = c.call();
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    if (c.received >= 0)
      EXPECT_EQ(a.body["received"], c.received) << c.what;
    else
      EXPECT_FALSE(a.body.value("error", "").empty()) << c.what;
  }
  EXPECT_TRUE(service_->get("/api/ledger/unfinished").body["run"].is_null());
  auto reg = service_->post_json(at + "/register", json::object());
  ASSERT_EQ(reg.status, 200) << reg.text;
  EXPECT_EQ(reg.body["run"]["total"], 5);
  std::string run = "/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>());
  auto listed = service_->get(run + "/items");
  ASSERT_EQ(listed.body["items"].size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(listed.body["items"][i]["itemId"], "t1_p" + std::to_string(i));
  // The draft is gone, and no second run starts while this one works.
  EXPECT_EQ(service_->post_json(at + "/register", json::object()).status, 404);
  EXPECT_EQ(service_->post_json("/api/ledger/drafts", {{"job", ledger_job("job-q")}, {"total", 1}}).status, 409);
}

std::string nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// Nesting is bounded when a body is read, for the bodies read in pieces too; a run stored nested
// deeper before that bound is stopped with its reason when it is looked for, and the service
// answers throughout.
TEST_F(LedgerApiTest, DeepNestingIsRefusedWhenReadAndAStoredDeepRunIsSetAside) {
  json items = json::array({sample_item("t1_a")});
  std::string deep_job =
      R"({"id": "j", "action": "delete", "filters": {"accountId": "a"}, "x": )" + nested(100000) + "}";
  struct Case {
    const char* path;
    std::string body;
    int status;
  };
  std::vector<Case> cases = {
      {"/api/ledger/runs", R"({"job": )" + deep_job + R"(, "items": )" + items.dump() + "}", 400},
      {"/api/ledger/runs",
       R"({"job": )" + ledger_job("j").dump() + R"(, "items": [{"remoteId": "t1_a", "x": )" + nested(300) + "}]}", 400},
      {"/api/job-runs", R"({"job": )" + deep_job + R"(, "items": [], "summary": {}})", 400},
      {"/api/presets", R"({"name": "deep", "job": )" + nested(300) + "}", 400},
      // Well inside the bound: read as before.
      {"/api/presets", R"({"name": "deep", "job": {"x": )" + nested(200) + "}}", 200},
  };
  for (const auto& c : cases) {
    auto a = service_->post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.path << ": " << a.text.substr(0, 200);
    if (c.status == 400) {
      EXPECT_NE(a.body.value("error", "").find("nests deeper"), std::string::npos) << a.text;
    }
  }
  EXPECT_TRUE(service_->get("/api/ledger/unfinished").body["run"].is_null());

  // A run stored with such a job (as an earlier Tidora could), found at the next start.
  auto reg = register_run(2);
  std::int64_t run = reg["run"]["runId"];
  service_->stop(SIGTERM);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() + "/tidora-history.sqlite3").c_str(), &db), SQLITE_OK);
    std::string sql = "UPDATE runs SET job_json = '" + deep_job + "' WHERE id = " + std::to_string(run);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  start(dir_.path());
  auto open = service_->get("/api/ledger/unfinished");
  ASSERT_EQ(open.status, 200) << open.text;
  EXPECT_TRUE(open.body["run"].is_null());
  ASSERT_EQ(open.body["skipped"].size(), 1u) << open.text;
  EXPECT_EQ(open.body["skipped"][0]["runId"], run);
  EXPECT_NE(open.body["skipped"][0].value("reason", "").find("cannot be resumed"), std::string::npos);
  auto listed = service_->get("/api/ledger/runs");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.body["runs"][0]["state"], "stopped");
  EXPECT_TRUE(listed.body["runs"][0]["job"].is_null());
  // The way is clear for a new run.
  EXPECT_EQ(service_->post_json("/api/ledger/runs", {{"job", ledger_job("job-2")}, {"items", items}}).status, 200);
}

TEST_F(LedgerApiTest, ARunSurvivesASigkillAndIsClaimedAgain) {
  auto reg = register_run(3);
  std::int64_t run = reg["run"]["runId"];
  std::string driver = reg["driver"];
  ASSERT_EQ(step(run, 0, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_item0"), "job-1")}}).status,
            200);
  ASSERT_EQ(step(run, 0, "outcome", {{"driver", driver}, {"outcome", "replaced"}}).status, 200);
  ASSERT_EQ(step(run, 0, "outcome", {{"driver", driver}, {"outcome", "deleted"}}).status, 200);
  ASSERT_EQ(step(run, 1, "copy", {{"driver", driver}, {"record", copy_of(sample_item("t1_item1"), "job-1")}}).status,
            200);
  EXPECT_EQ(service_->get("/api/ledger/unfinished").body["run"]["driven"], true);
  service_->stop(SIGKILL);
  start(dir_.path());

  auto open = service_->get("/api/ledger/unfinished").body["run"];
  ASSERT_TRUE(open.is_object());
  EXPECT_EQ(open["runId"], run);
  EXPECT_EQ(open["driven"], false);  // no page drove it since this service started
  EXPECT_EQ(open["done"], 1);
  EXPECT_EQ(open["counts"]["copied"], 1);
  // The old page's driver died with the service; a claim hands out a new one.
  auto lost = step(run, 1, "outcome", {{"driver", driver}, {"outcome", "replaced"}});
  EXPECT_EQ(lost.status, 409);
  // Said apart from another page's claim, so the page claims the run again by itself.
  EXPECT_EQ(lost.body.value("code", ""), "not_driving") << lost.text;
  auto claim = service_->post("/api/ledger/runs/" + std::to_string(run) + "/claim", "{}");
  ASSERT_EQ(claim.status, 200) << claim.text;
  std::string again = claim.body["driver"];
  auto items = service_->get("/api/ledger/runs/" + std::to_string(run) + "/items?which=open").body["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["position"], 1);
  EXPECT_EQ(items[0]["state"], "copied");
  // The item in flight keeps its one copy.
  ASSERT_EQ(step(run, 1, "copy", {{"driver", again}, {"record", copy_of(sample_item("t1_item1"), "job-1")}})
                .body["alreadySaved"],
            true);
  EXPECT_EQ(service_->get("/api/archive").body["records"].size(), 2u);
  // The account's totals count the run from its first item.
  auto p = service_->post_json("/api/ledger/runs/" + std::to_string(run) + "/pause",
                               {{"driver", again}, {"activeMs", 5000}});
  EXPECT_EQ(p.body["run"]["state"], "paused");
  EXPECT_EQ(p.body["run"]["activeMs"], 5000);
}

// A process directory on a small filesystem of its own (a private mount namespace, so nothing
// outside this test process sees it). Skips when the test may not mount.
class SmallDisk {
 public:
  bool mount_here(std::string* why) {
    if (unshare(CLONE_NEWNS) != 0) return *why = "unshare", false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return *why = "private mounts", false;
    if (mount("tidora-test", dir_.path().c_str(), "tmpfs", 0, "size=16m") != 0) return *why = "tmpfs", false;
    mounted_ = true;
    return true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  const std::string& path() const { return dir_.path(); }
  // Fills the disk to the last byte; removed by `free_space`.
  void fill() {
    std::ofstream out(path() + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    out.close();
    std::ofstream last(path() + "/filler-tail", std::ios::binary);
    while (last.put('x')) last.flush();
  }
  void free_space() {
    std::filesystem::remove(path() + "/filler");
    std::filesystem::remove(path() + "/filler-tail");
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(LedgerApiTest, AFullDiskRefusesTheCopyAndTheChangeUntilSpaceIsBack) {
  SmallDisk disk;
  std::string why;
  if (!disk.mount_here(&why)) GTEST_SKIP() << "cannot mount a small filesystem here (" << why << ")";
  service_->stop(SIGTERM);
  start(disk.path());
  auto reg = register_run(2);
  std::int64_t run = reg["run"]["runId"];
  std::string driver = reg["driver"];
  // Far larger than any space the service may give back after the disk is filled (a WAL cut back,
  // a leftover removed while a slow start goes on), so the copy cannot fit until space is freed.
  json big = sample_item("t1_item0", std::string(3000000, 'b'));

  disk.fill();
  auto refused = step(run, 0, "copy", {{"driver", driver}, {"record", copy_of(big, "job-1")}});
  EXPECT_EQ(refused.status, 507) << refused.text;
  EXPECT_EQ(refused.body["code"], "copy_not_saved");
  EXPECT_NE(refused.body.value("error", "").find("full"), std::string::npos) << refused.text;
  EXPECT_EQ(step(run, 0, "delete", {{"driver", driver}}).status, 409);

  disk.free_space();
  auto saved = step(run, 0, "copy", {{"driver", driver}, {"record", copy_of(big, "job-1")}});
  EXPECT_EQ(saved.status, 200) << saved.text;
  auto records = service_->get("/api/archive").body["records"];
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["item"]["body"].get<std::string>().size(), 3000000u);
}

}  // namespace
}  // namespace tidora::service::testing
