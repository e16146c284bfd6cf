// Sandbox mode: the service starts the sandbox in its own process and uses it as Reddit; the rest
// runs unchanged.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/reddit_fixture.h"
#include "tests/service_process.h"

namespace tidora::service::testing {
namespace {

// Runs the service as a real process with its built-in sandbox as Reddit, and checks sign-in,
// loading and what survives a restart. Sign-in takes three steps in order: ask the service for a
// consent address, pass it through the consent click, then request the callback that results. Item
// requests come after that, since they need the connected account. The restart test repeats
// sign-in through a helper and compares comment ids from two processes that use one data
// directory.
TEST(SandboxModeTest, TheServiceSignsInToItsOwnSandboxAndLoadsTheSampleHistory) {
  TempDir dir;
  ServiceProcess service(dir.path(), {{"TIDORA_REDDIT_SANDBOX", "1"}, {"TIDORA_REDDIT_CLIENT_ID", ""}});
  std::string error;
  ASSERT_TRUE(service.start(&error)) << error;
  std::string out = service.stdout_text();
  auto line = out.find("Sandbox mode: Reddit is the local sandbox at http://127.0.0.1:");
  ASSERT_NE(line, std::string::npos) << out;

  auto config = service.get("/api/reddit/config");
  EXPECT_EQ(config.body["configured"], true);
  EXPECT_EQ(config.body["loginReady"], true);
  EXPECT_EQ(config.body["clientIdSource"], "sandbox");
  EXPECT_EQ(config.body["redirectUri"], service.base() + "/api/auth/reddit/callback");

  auto start = service.post("/api/auth/reddit/start", "{}");
  ASSERT_EQ(start.status, 200) << start.text;
  std::string url = start.body["url"].get<std::string>();
  EXPECT_EQ(query_of(url)["client_id"], "tidora-sandbox");
  auto callback = http_call("GET", click_consent(url));
  EXPECT_EQ(callback.header("Location"), service.base() + "/api/auth/reddit/complete?result=connected");
  EXPECT_EQ(service.get("/api/reddit/status").body["username"], "tidora_sample");
  auto items = service.get("/api/reddit/items?limit=100&pages=1&type=post");
  ASSERT_EQ(items.status, 200) << items.text;
  EXPECT_EQ(items.body["items"].size(), 100u);
  EXPECT_EQ(service.stop(SIGTERM), 0);
}

// Returns void because ASSERT macros need it. A failed ASSERT leaves just this helper and the
// calling test goes on, so the failure may be followed by others from later steps.
void sign_in_to_sandbox(ServiceProcess& service) {
  auto start = service.post("/api/auth/reddit/start", "{}");
  ASSERT_EQ(start.status, 200) << start.text;
  // The answer is not looked at here; the status request below shows whether the callback
  // connected the account.
  http_call("GET", click_consent(start.body["url"].get<std::string>()));
  ASSERT_EQ(service.get("/api/reddit/status").body["connected"], true);
}

// Reads one page of up to 100 comments. An error object without items gives an empty list, because
// looping over a null json value visits nothing, so callers check for emptiness themselves.
std::vector<std::string> comment_ids(ServiceProcess& service) {
  auto items = service.get("/api/reddit/items?limit=100&pages=1&type=comment");
  std::vector<std::string> ids;
  for (const auto& item : items.body["items"]) ids.push_back(item["remoteId"].get<std::string>());
  return ids;
}

TEST(SandboxModeTest, TheDemoHistoryKeepsWhatARunChangedAcrossARestart) {
  // Declared outside the inner block so that the directory outlives the first process and the
  // second one finds the same files.
  TempDir dir;
  const std::map<std::string, std::string> env{{"TIDORA_REDDIT_SANDBOX", "1"}, {"TIDORA_REDDIT_CLIENT_ID", ""}};
  std::string deleted;
  {
    // The block ends the first process object before the second is made, so two services never
    // work on the directory at once.
    ServiceProcess service(dir.path(), env);
    std::string error;
    ASSERT_TRUE(service.start(&error)) << error;
    sign_in_to_sandbox(service);
    auto before = comment_ids(service);
    ASSERT_FALSE(before.empty());
    // The first id on the page is taken, so if the deletion were lost the comment would be
    // expected on the same first page after the restart.
    deleted = before.front();
    ASSERT_EQ(service.post("/api/reddit/delete", nlohmann::json{{"thingId", deleted}}.dump()).status, 200);
    // The first service must have exited before the next one starts, and with status 0.
    EXPECT_EQ(service.stop(SIGTERM), 0);
  }
  ServiceProcess again(dir.path(), env);
  std::string error;
  ASSERT_TRUE(again.start(&error)) << error;
  sign_in_to_sandbox(again);
  auto after = comment_ids(again);
  // Without this check an empty or failed listing would satisfy the count of 0 below and hide lost
  // history.
  EXPECT_FALSE(after.empty());
  EXPECT_EQ(std::count(after.begin(), after.end(), deleted), 0) << deleted << " came back after the restart";
  EXPECT_EQ(again.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace tidora::service::testing
