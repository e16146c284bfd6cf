// Two Reddit accounts signed in at once, against a sandbox with two sample accounts: each loads
// its own history, a run changes only its own account's items through its own sign-in (whichever
// account the page shows meanwhile), one run works at a time, and signing one out leaves the
// other working.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

using nlohmann::json;

const char* kFirst = "tidora_sample";
const char* kSecond = "tidora_throwaway";
const char* kText = "Removed by Tidora.";

class AccountsTest : public RedditFixture {
 protected:
  void SetUp() override {
    auto options = roomy();
    options.items = 300;
    options.more_users = {kSecond};
    start(options);
    sign_in();
    sign_in(kSecond);
    for (const char* user : {kFirst, kSecond}) before_[user] = changed(user);
  }

  json comments_of(const std::string& user, size_t count) {
    auto load = service_->get("/api/reddit/items?type=comment&limit=100&pages=2&account=" + user);
    EXPECT_EQ(load.status, 200) << load.text;
    json out = json::array();
    for (const auto& item : load.body["items"])
      if (out.size() < count) out.push_back(item);
    EXPECT_EQ(out.size(), count);
    return out;
  }

  // Registers a replace-then-delete run with copies over `items`; answers {path, driver}.
  std::pair<std::string, std::string> register_run(const json& items, Answer* refused = nullptr) {
    json job = {{"id", "job-" + items[0]["accountId"].get<std::string>()},
                {"action", "editDelete"},
                {"dryRun", false},
                {"archiveFirst", true},
                {"replacementText", kText},
                {"filters", {{"service", "reddit"}, {"accountId", items[0]["accountId"]}}}};
    auto reg = service_->post_json("/api/ledger/runs", {{"job", job}, {"items", items}});
    if (refused) {
      *refused = reg;
      return {};
    }
    EXPECT_EQ(reg.status, 200) << reg.text;
    return {"/api/ledger/runs/" + std::to_string(reg.body["run"]["runId"].get<int>()), reg.body["driver"]};
  }

  // Copies, replaces and deletes the item at `position` of the run.
  void clean(const std::pair<std::string, std::string>& run, int position, const json& item) {
    const std::string at = run.first + "/items/" + std::to_string(position) + "/";
    auto copy = service_->post_json(at + "copy", {{"driver", run.second}, {"record", {{"id", "c"}, {"item", item}}}});
    ASSERT_EQ(copy.status, 200) << copy.text;
    auto edit = service_->post_json(at + "edit", {{"driver", run.second}, {"text", kText}});
    ASSERT_EQ(edit.status, 200) << edit.text;
    auto del = service_->post_json(at + "delete", {{"driver", run.second}});
    ASSERT_EQ(del.status, 200) << del.text;
  }

  // The sample account's items that are deleted or carry the replacement, by name.
  std::set<std::string> changed(const std::string& user) {
    std::set<std::string> out;
    for (const auto& item : sandbox_get("/__sandbox/items?user=" + user).body)
      if (item.value("deleted", false) || item.value("body", "") == kText) out.insert(item["name"]);
    return out;
  }
  // Those the test changed (the sample history has deleted items of its own).
  std::set<std::string> touched(const std::string& user) {
    std::set<std::string> out;
    for (const auto& name : changed(user))
      if (!before_[user].count(name)) out.insert(name);
    return out;
  }
  std::map<std::string, std::set<std::string>> before_;

  int answered(const std::string& user, int status) {
    int n = 0;
    for (const auto& r : sandbox_get("/__sandbox/requests?user=" + user).body) n += r.value("status", 0) == status;
    return n;
  }
};

TEST_F(AccountsTest, BothAccountsStaySignedInEachWithItsOwnHistory) {
  auto list = service_->get("/api/reddit/accounts");
  ASSERT_EQ(list.status, 200) << list.text;
  ASSERT_EQ(list.body["accounts"].size(), 2u) << list.text;
  EXPECT_EQ(list.body["accounts"][0]["id"], std::string("reddit-live:") + kFirst);
  EXPECT_EQ(list.body["accounts"][1]["id"], std::string("reddit-live:") + kSecond);
  EXPECT_EQ(list.body["current"], kSecond) << "the account signed in last is the one shown";

  std::set<std::string> first_ids;
  for (const auto& item : comments_of(kFirst, 20)) {
    EXPECT_EQ(item["accountId"], std::string("reddit-live:") + kFirst);
    first_ids.insert(item["id"]);
  }
  for (const auto& item : comments_of(kSecond, 20)) {
    EXPECT_EQ(item["accountId"], std::string("reddit-live:") + kSecond);
    EXPECT_EQ(first_ids.count(item["id"]), 0u) << "the accounts' histories share no item";
  }

  // Choosing an account changes what the calls without one act for.
  ASSERT_EQ(service_->post_json("/api/reddit/accounts/select", {{"username", kFirst}}).status, 200);
  EXPECT_EQ(service_->get("/api/reddit/status").body["username"], kFirst);
  auto unknown = service_->post_json("/api/reddit/accounts/select", {{"username", "someone_else"}});
  EXPECT_EQ(unknown.status, 404) << unknown.text;
  EXPECT_EQ(service_->get("/api/reddit/status").body["username"], kFirst);
}

TEST_F(AccountsTest, ARunChangesOnlyItsOwnAccountThroughItsOwnSignIn) {
  auto mine = comments_of(kFirst, 3);
  auto theirs = comments_of(kSecond, 3);
  // The page shows the second account while the first one's run goes on.
  auto run = register_run(mine);
  for (int i = 0; i < 2; ++i) clean(run, i, mine[static_cast<size_t>(i)]);
  EXPECT_EQ(touched(kFirst), (std::set<std::string>{mine[0]["id"], mine[1]["id"]}));
  EXPECT_TRUE(touched(kSecond).empty());

  // One run works at a time: the second account's run waits for the first to pause or end.
  Answer refused;
  register_run(theirs, &refused);
  EXPECT_EQ(refused.status, 409) << refused.text;
  EXPECT_NE(refused.body.value("error", "").find("one cleanup at a time"), std::string::npos) << refused.text;

  ASSERT_EQ(service_->post_json(run.first + "/pause", {{"driver", run.second}}).status, 200);
  auto second = register_run(theirs);
  clean(second, 0, theirs[0]);
  // The paused run of the first account cannot be resumed while the second one works.
  auto claim = service_->post(run.first + "/claim", "{}");
  EXPECT_EQ(claim.status, 409) << claim.text;
  ASSERT_EQ(service_->post_json(second.first + "/pause", {{"driver", second.second}}).status, 200);
  auto resumed = service_->post(run.first + "/claim", "{}");
  ASSERT_EQ(resumed.status, 200) << resumed.text;
  clean({run.first, resumed.body["driver"]}, 2, mine[2]);

  EXPECT_EQ(touched(kFirst).size(), 3u);
  EXPECT_EQ(touched(kSecond), (std::set<std::string>{theirs[0]["id"]}));
  EXPECT_EQ(answered(kFirst, 429) + answered(kSecond, 429), 0);
  // Each account's writes were made under its own budget: the sandbox counts them apart.
  int first_writes = 0, second_writes = 0;
  for (const auto& r : sandbox_get(std::string("/__sandbox/requests?user=") + kFirst).body)
    first_writes += r.value("path", "") == "/api/del";
  for (const auto& r : sandbox_get(std::string("/__sandbox/requests?user=") + kSecond).body)
    second_writes += r.value("path", "") == "/api/del";
  EXPECT_EQ(first_writes, 3);
  EXPECT_EQ(second_writes, 1);
}

TEST_F(AccountsTest, SigningOneAccountOutLeavesTheOtherWorking) {
  auto mine = comments_of(kFirst, 2);
  auto run = register_run(mine);
  clean(run, 0, mine[0]);

  auto out = service_->post_json("/api/reddit/disconnect", {{"username", kSecond}});
  ASSERT_EQ(out.status, 200) << out.text;
  EXPECT_EQ(out.body["connected"], true) << "the first account is still signed in";
  auto list = service_->get("/api/reddit/accounts").body;
  ASSERT_EQ(list["accounts"].size(), 1u) << list.dump();
  EXPECT_EQ(list["accounts"][0]["username"], kFirst);
  EXPECT_EQ(list["current"], kFirst);
  EXPECT_EQ(service_->get(std::string("/api/reddit/items?limit=5&pages=1&account=") + kSecond).status, 404);

  // The first account's run and history carry on as before.
  clean(run, 1, mine[1]);
  EXPECT_EQ(touched(kFirst).size(), 2u);
  EXPECT_EQ(service_->get("/api/reddit/items?limit=5&pages=1").status, 200);

  // Signing the second account in again brings it back beside the first.
  sign_in(kSecond);
  EXPECT_EQ(service_->get("/api/reddit/accounts").body["accounts"].size(), 2u);
}

}  // namespace
}  // namespace tidora::service::testing
