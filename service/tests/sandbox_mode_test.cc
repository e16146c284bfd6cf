// Sandbox mode: the service starts the sandbox in its own process and uses it as Reddit; the rest
// runs unchanged.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/reddit_fixture.h"
#include "tests/service_process.h"

namespace tidora::service::testing {
namespace {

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

}  // namespace
}  // namespace tidora::service::testing
