// Verification against the sandbox's delete faults: after a live run ends, the service reads back
// every item the run changed and says which deletes Reddit answered but did not apply; "Check
// again" later finds exactly the items that came back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <set>
#include <thread>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

class VerifyTest : public RedditFixture {
 protected:
  // Registers a live run of `action` over `items`; answers its path and driver.
  std::pair<std::string, std::string> register_run(const std::string& action, const json& items) {
    json job = {{"id", "job-" + action},
                {"action", action},
                {"dryRun", false},
                {"replacementText", kText},
                {"filters", {{"service", "reddit"}, {"accountId", items[0]["accountId"]}}}};
    auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", items}});
    EXPECT_EQ(reg.status, 200) << reg.text;
    return {"/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>()), reg.body["driver"]};
  }
  json wait_verified(const std::string& run) {
    json status;
    for (int i = 0; i < 300; ++i) {
      status = service_->get("/api/verify/" + run.substr(std::string("/api/ledger/").size())).body;
      if (status.value("state", "") == "done") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  }
  std::set<std::string> visible_on_sandbox(const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const auto& item : sandbox_items()) {
      if (names.count(item["name"]) && !item["deleted"].get<bool>()) out.insert(item["name"]);
    }
    return out;
  }
  static constexpr const char* kText = "Removed by Tidora.";
};

TEST_F(VerifyTest, ReadsBackWhatARunChangedAndChecksAgainLater) {
  sandbox::Options o;
  o.budget = 100000;
  start(o);
  sign_in();
  ASSERT_EQ(sandbox_post("/__sandbox/faults",
                         {{"lyingDeletePercent", 20}, {"reappearPercent", 20}, {"reappearAfterSeconds", 60}})
                .status,
            200);
  auto load = service_->get("/api/reddit/items?limit=100&pages=10&type=comment");
  ASSERT_EQ(load.status, 200);
  json deletes = json::array(), edits = json::array();
  for (const auto& item : load.body["items"]) {
    if (item["raw"].value("archived", false)) continue;
    if (deletes.size() < 40)
      deletes.push_back(item);
    else if (edits.size() < 3)
      edits.push_back(item);
  }
  ASSERT_EQ(edits.size(), 3u);

  // A replace + delete run; some deletes are answered {} and leave the item listed.
  auto [run, driver] = register_run("editDelete", deletes);
  std::set<std::string> deleted_names;
  for (size_t i = 0; i < deletes.size(); ++i) {
    const std::string item = run + "/items/" + std::to_string(i);
    ASSERT_EQ(service_->post_json(item + "/edit", {{"driver", driver}, {"text", kText}}).status, 200);
    ASSERT_EQ(service_->post_json(item + "/delete", {{"driver", driver}}).status, 200);
    deleted_names.insert(deletes[i]["id"].get<std::string>());
  }
  // Until the run ends there is nothing to read back.
  EXPECT_EQ(service_->get("/api/verify/runs/" + run.substr(run.rfind('/') + 1)).body["state"], "none");
  ASSERT_EQ(service_->post_json(run + "/finish", {{"driver", driver}, {"summary", json::object()}}).status, 200);
  const std::set<std::string> lied = visible_on_sandbox(deleted_names);
  ASSERT_FALSE(lied.empty());
  ASSERT_LT(lied.size(), deleted_names.size());

  const json verified = wait_verified(run);
  ASSERT_EQ(verified["state"], "done") << verified.dump();
  EXPECT_EQ(verified["total"], deletes.size());
  EXPECT_EQ(verified["checked"], deletes.size());
  EXPECT_EQ(verified["stillVisible"], lied.size());
  EXPECT_EQ(verified["verified"], deletes.size() - lied.size());
  auto still = service_->get("/api/verify/" + run.substr(12) + "/items");
  ASSERT_EQ(still.status, 200) << still.text;
  std::set<std::string> listed;
  for (const auto& entry : still.body["items"]) {
    EXPECT_EQ(entry["verdict"], "visible");
    EXPECT_EQ(entry["item"]["id"], entry["itemId"]);  // the item as the run had it, to run again
    listed.insert(entry["itemId"].get<std::string>());
  }
  EXPECT_EQ(listed, lied);

  // A replace-only run: one item is edited again afterwards, so it no longer reads the replacement.
  auto [edit_run, edit_driver] = register_run("edit", edits);
  for (size_t i = 0; i < edits.size(); ++i) {
    ASSERT_EQ(
        service_
            ->post_json(edit_run + "/items/" + std::to_string(i) + "/edit", {{"driver", edit_driver}, {"text", kText}})
            .status,
        200);
  }
  ASSERT_EQ(service_->post_json(edit_run + "/finish", {{"driver", edit_driver}, {"summary", json::object()}}).status,
            200);
  const std::string overwritten = edits[2]["id"];
  ASSERT_EQ(
      service_->post_json("/api/reddit/edit", {{"thingId", overwritten}, {"text", "Written again by hand."}}).status,
      200);
  const json edit_verified = wait_verified(edit_run);
  ASSERT_EQ(edit_verified["state"], "done") << edit_verified.dump();
  EXPECT_EQ(edit_verified["replaced"].get<int>() + edit_verified["unchanged"].get<int>(), 3);

  // Later: a share of the deleted items comes back. Checking again finds exactly those, the
  // deletes that never held, and the item that no longer reads its replacement.
  advance_sandbox(61);
  std::set<std::string> expected = visible_on_sandbox(deleted_names);
  ASSERT_GT(expected.size(), lied.size());
  expected.insert(overwritten);
  auto started = service_->post_json("/api/verify/check-again", json::object());
  ASSERT_EQ(started.status, 200) << started.text;
  EXPECT_EQ(service_->post_json("/api/verify/check-again", json::object()).status, 409);
  json check;
  for (int i = 0; i < 300; ++i) {
    check = service_->get("/api/verify/check-again").body;
    if (check["state"] != "reading") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(check["state"], "done") << check.dump();
  EXPECT_EQ(check["checked"], deletes.size() + edits.size());
  std::set<std::string> back;
  auto found = service_->get("/api/verify/check-again/items?limit=1000");
  for (const auto& entry : found.body["items"]) {
    EXPECT_EQ(entry["item"]["id"], entry["itemId"]);  // the item as the run that changed it kept it
    back.insert(entry["itemId"].get<std::string>());
  }
  EXPECT_EQ(back, expected);
  EXPECT_EQ(check["cameBack"], expected.size());
}

// A run whose read-back the service stopped in, twice in a row, is not read a third time: the next
// start ends it as failed with the reason. Cut short once, it is read again and ends done.
TEST_F(VerifyTest, AReadBackCutShortTwiceInARowEndsFailedAtTheNextStart) {
  sandbox::Options o;
  o.budget = 100000;
  start(o);
  sign_in();
  auto load = service_->get("/api/reddit/items?limit=100&pages=1&type=comment");
  json items = json::array();
  for (const auto& item : load.body["items"]) {
    if (!item["raw"].value("archived", false) && items.size() < 3) items.push_back(item);
  }
  auto [run, driver] = register_run("delete", items);
  for (size_t i = 0; i < items.size(); ++i)
    ASSERT_EQ(service_->post_json(run + "/items/" + std::to_string(i) + "/delete", {{"driver", driver}}).status, 200);
  ASSERT_EQ(service_->post_json(run + "/finish", {{"driver", driver}, {"summary", json::object()}}).status, 200);
  ASSERT_EQ(wait_verified(run)["state"], "done");
  const std::string id = run.substr(run.rfind('/') + 1);
  for (const auto& [taken_up, state] : std::vector<std::pair<int, std::string>>{{2, "failed"}, {1, "done"}}) {
    service_->stop(SIGTERM);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() + "/tidora-history.sqlite3").c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE verify_runs SET state = 'reading', upto = -1, checked = 0, gone = 0, taken_up = " +
                            std::to_string(taken_up) + ", error = NULL WHERE run_id = " + id;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    restart_service();
    sign_in();
    json status;
    for (int i = 0; i < 100; ++i) {
      status = service_->get("/api/verify/runs/" + id).body;
      if (status.value("state", "") != "reading") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status["state"], state) << "cut short " << taken_up << ": " << status.dump();
    if (state == "failed") {
      EXPECT_NE(status.value("error", "").find("was cut short twice in a row"), std::string::npos) << status.dump();
    }
  }
}

}  // namespace
}  // namespace tidora::service::testing
