// Both ways of signing in to Reddit end to end against the sandbox, the single-use state, tokens
// refreshed after expiry, and sign-out revoking the token.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "net/http_client.h"
#include "tests/reddit_fixture.h"
#include "tests/run_fixtures.h"

namespace tidora::service::testing {
namespace {

class RedditSigninTest : public RedditFixture {};

// The address the opener script was given since the last call. The service waits for the opener
// only briefly and answers even while it still runs, so the file may come after the answer; the
// script writes it by rename and this takes it away, so an earlier open's address is never read
// for a later one. Empty when no address came within the bound.
std::string take_opened_url(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::FILE* f = nullptr;
  while ((f = std::fopen(path.c_str(), "r")) == nullptr && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (f == nullptr) return {};
  std::fclose(f);
  std::string url = read_text_file(path);
  std::remove(path.c_str());
  return url;
}

TEST_F(RedditSigninTest, SignInWindowConnectsTheAccountAndTheStateIsSingleUse) {
  start();
  auto config = service_->get("/api/reddit/config");
  EXPECT_EQ(config.body["configured"], true);
  EXPECT_EQ(config.body["loginReady"], true);
  EXPECT_EQ(config.body["tokenStorage"], "memory");
  EXPECT_EQ(service_->get("/api/reddit/status").body["connected"], false);

  auto start = service_->post("/api/auth/reddit/start", "{}");
  ASSERT_EQ(start.status, 200) << start.text;
  EXPECT_EQ(start.body["provider"], "reddit");
  EXPECT_EQ(start.body["completionPrefixes"], nlohmann::json::array({service_->base() + "/api/auth/reddit/complete"}));
  auto q = query_of(start.body["url"].get<std::string>());
  EXPECT_EQ(q["duration"], "permanent");
  EXPECT_GE(q["state"].size(), 16u);

  std::string back = consent(start.body["url"].get<std::string>());
  std::string code = query_of(back)["code"];
  auto callback = http_call("GET", back);
  EXPECT_EQ(callback.header("Location"), service_->base() + "/api/auth/reddit/complete?result=connected");

  auto status = service_->get("/api/reddit/status");
  EXPECT_EQ(status.body["connected"], true);
  EXPECT_EQ(status.body["username"], "tidora_sample");
  EXPECT_EQ(status.body["account"]["id"], "reddit-live:tidora_sample");
  EXPECT_EQ(status.body["account"]["status"], "connected");
  EXPECT_EQ(status.body["account"]["archivedCount"], 0);

  // The same callback again (a replayed or reused state) is refused without trading the code.
  int exchanges = count_requests("/api/v1/access_token");
  auto replay = http_call("GET", back);
  EXPECT_NE(replay.header("Location").find("result=error"), std::string::npos) << replay.header("Location");
  auto forged = http_call("GET", service_->base() + "/api/auth/reddit/callback?state=made-up&code=" + code);
  EXPECT_NE(forged.header("Location").find("result=error"), std::string::npos);
  EXPECT_EQ(count_requests("/api/v1/access_token"), exchanges);

  // The completion page answers for the window to land on.
  EXPECT_EQ(http_call("GET", service_->base() + "/api/auth/reddit/complete?result=connected").status, 200);
  // No token or code reaches the service's logs or its database.
  for (const auto& text :
       {service_->stdout_text(), service_->stderr_text(), read_text_file(dir_.path() + "/tidora-history.sqlite3")}) {
    EXPECT_EQ(text.find(code), std::string::npos);
    EXPECT_EQ(text.find("bearer"), std::string::npos);
  }
}

TEST_F(RedditSigninTest, DeclinedSignInEndsWithAnError) {
  start();
  auto start = service_->post("/api/auth/reddit/start", "{}");
  auto callback = http_call("GET", consent(start.body["url"].get<std::string>(), false));
  auto target = callback.header("Location");
  EXPECT_NE(target.find("/api/auth/reddit/complete?result=error&reason=declined"), std::string::npos) << target;
  EXPECT_NE(http_call("GET", target).text.find("Reddit sign-in was declined."), std::string::npos);
  EXPECT_EQ(service_->get("/api/reddit/status").body["connected"], false);
}

// Any page can link to the completion address, so what it says comes from Tidora alone: a text in
// the address is never shown, whatever the key beside it.
TEST_F(RedditSigninTest, TheCompletionPageShowsOnlyTidorasOwnWords) {
  start();
  const std::string lure = "Your account is locked. Call 555-0100 and give this code";
  struct Case {
    std::string query;
    std::string shown;
  };
  const Case cases[] = {
      {"result=error&message=" + net::form_encode(lure), "Open the sign-in again from Tidora."},
      {"result=error&reason=failed&message=" + net::form_encode(lure), "Open the sign-in again from Tidora."},
      {"result=error&reason=" + net::form_encode(lure), "Open the sign-in again from Tidora."},
      {"result=error&reason=expired", "This sign-in was already used or has expired."},
      {"result=connected&message=" + net::form_encode(lure), "Tidora is connected."},
  };
  for (const auto& c : cases) {
    auto page = http_call("GET", service_->base() + "/api/auth/reddit/complete?" + c.query);
    EXPECT_EQ(page.status, 200) << c.query;
    EXPECT_EQ(page.text.find("555-0100"), std::string::npos) << c.query;
    EXPECT_EQ(page.text.find("locked"), std::string::npos) << c.query;
    EXPECT_NE(page.text.find(c.shown), std::string::npos) << c.query << "\n" << page.text;
  }
  // A forged state lands on the "expired" words.
  auto forged = http_call("GET", service_->base() + "/api/auth/reddit/callback?state=made-up&code=abc");
  EXPECT_NE(http_call("GET", forged.header("Location")).text.find("already used or has expired"), std::string::npos);
}

TEST_F(RedditSigninTest, BrowserSignInOpensTheBrowserAndReportsTheSession) {
  std::string script = dir_.path() + "/open-browser";
  std::string opened = dir_.path() + "/opened-url";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << ".part' && mv '" << opened << ".part' '" << opened << "'\n";
  }
  chmod(script.c_str(), 0755);
  start({}, {{"TIDORA_OPEN_BROWSER", script}, {"TIDORA_WEB_ORIGIN", "http://127.0.0.1:5173"}});
  auto status = service_->get("/api/local-browser/status");
  EXPECT_EQ(status.body["available"], true);
  auto waiting = service_->post("/api/local-browser/reddit/session-status", R"({"accountKey":"default"})");
  EXPECT_EQ(waiting.status, 200);
  EXPECT_EQ(waiting.body["connected"], false);

  // Declined first: the wait learns of it once, then it is waiting again.
  auto open = service_->post("/api/local-browser/reddit/open-login", R"({"accountKey":"default"})");
  ASSERT_EQ(open.status, 200) << open.text;
  EXPECT_EQ(open.body["loginMode"], "trusted-browser");
  EXPECT_EQ(open.body["browser"], "open-browser");
  EXPECT_EQ(open.body["reused"], false);
  auto page = http_call("GET", consent(take_opened_url(opened), false));
  EXPECT_EQ(page.status, 400);
  EXPECT_NE(page.text.find("declined"), std::string::npos);
  auto failed = service_->post("/api/local-browser/reddit/session-status", R"({"accountKey":"default"})");
  EXPECT_GE(failed.status, 400);
  EXPECT_NE(failed.body.value("error", "").find("declined"), std::string::npos);
  EXPECT_EQ(service_->post("/api/local-browser/reddit/session-status", "{}").body["connected"], false);

  // From the desktop UI: a "return to Tidora" page.
  ASSERT_EQ(service_->post("/api/local-browser/reddit/open-login", "{}").status, 200);
  page = http_call("GET", consent(take_opened_url(opened)));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("return to Tidora"), std::string::npos);
  auto session = service_->post("/api/local-browser/reddit/session-status", R"({"accountKey":"default"})");
  EXPECT_EQ(session.body["connected"], true);
  EXPECT_EQ(session.body["username"], "tidora_sample");
  EXPECT_EQ(session.body["account"]["id"], "reddit-live:tidora_sample");

  // From the web UI: back to the web UI with the result.
  ASSERT_EQ(service_->post("/api/reddit/disconnect", "{}").status, 200);
  auto web = service_->post("/api/local-browser/reddit/open-login", "{}", {{"Origin", "http://127.0.0.1:5173"}});
  ASSERT_EQ(web.status, 200) << web.text;
  auto back = http_call("GET", consent(take_opened_url(opened)));
  EXPECT_EQ(back.header("Location"), "http://127.0.0.1:5173/?reddit=connected");
}

TEST_F(RedditSigninTest, WithoutAClientIdSignInSaysHowToSetOne) {
  start({}, {{"TIDORA_REDDIT_CLIENT_ID", ""}});
  // An empty environment value falls back to settings.json, which is absent here.
  auto config = service_->get("/api/reddit/config");
  EXPECT_EQ(config.body["configured"], false);
  EXPECT_EQ(config.body["loginReady"], false);
  auto start = service_->post("/api/auth/reddit/start", "{}");
  EXPECT_EQ(start.status, 503);
  EXPECT_NE(start.body.value("error", "").find("settings.json"), std::string::npos);
  EXPECT_EQ(service_->post("/api/auth/myspace/start", "{}").status, 404);
}

TEST_F(RedditSigninTest, AnExpiredAccessTokenIsRefreshedOnceAndSignOutRevokes) {
  start();
  sign_in();
  ASSERT_EQ(service_->get("/api/reddit/items?limit=5&pages=1").status, 200);
  int refreshes = count_requests("/api/v1/access_token");
  advance_sandbox(2 * 3600);  // the sandbox's tokens live an hour
  auto items = service_->get("/api/reddit/items?limit=5&pages=1");
  EXPECT_EQ(items.status, 200) << items.text;
  EXPECT_EQ(count_requests("/api/v1/access_token"), refreshes + 1);
  EXPECT_GE(count_requests("/user/tidora_sample/overview", 401), 1);

  auto out = service_->post("/api/reddit/disconnect", "{}");
  EXPECT_EQ(out.status, 200) << out.text;
  EXPECT_EQ(count_requests("/api/v1/revoke_token", 200), 1);
  EXPECT_EQ(service_->get("/api/reddit/status").body["connected"], false);
  auto after = service_->get("/api/reddit/items");
  EXPECT_EQ(after.status, 401);
  EXPECT_TRUE(after.body["error"].is_string());
}

// Reddit asks every request to name whom to contact. Once Tidora knows the account, every request
// names it: a second sign-in's code exchange and "who is this", refreshes, and the sign-out's revoke.
TEST_F(RedditSigninTest, EveryRequestNamesTheKnownAccountInItsUserAgent) {
  start();
  sign_in();
  const size_t first_sign_in = sandbox_get("/__sandbox/requests").body.size();
  sign_in();  // again while signed in
  advance_sandbox(2 * 3600);
  ASSERT_EQ(service_->get("/api/reddit/items?limit=5&pages=1").status, 200);
  ASSERT_EQ(service_->post("/api/reddit/disconnect", "{}").status, 200);
  sign_in();  // after the sign-out
  ASSERT_EQ(service_->post("/api/reddit/disconnect", "{}").status, 200);

  auto log = sandbox_get("/__sandbox/requests").body;
  std::set<std::string> paths;
  for (size_t i = first_sign_in; i < log.size(); ++i) {
    const std::string path = log[i].value("path", "");
    if (path.rfind("/__sandbox", 0) == 0 || path.rfind("/api/v1/authorize", 0) == 0) continue;  // test's own
    paths.insert(path);
    EXPECT_NE(log[i].value("userAgent", "").find("(by /u/tidora_sample)"), std::string::npos)
        << path << ": " << log[i].value("userAgent", "");
  }
  for (const char* path : {"/api/v1/access_token", "/api/v1/me", "/api/v1/revoke_token"}) {
    EXPECT_EQ(paths.count(path), 1u) << path << " was not sent";
  }
}

TEST_F(RedditSigninTest, StatusSumsTheAccountsRecordedRuns) {
  start();
  sign_in();
  ASSERT_EQ(service_->post_json("/api/job-runs", sample_run("job-1", 4)).status, 200);
  ASSERT_EQ(service_->post_json("/api/job-runs", sample_run("job-2", 3, "reddit-live:tidora_sample", true)).status,
            200);
  auto account = service_->get("/api/reddit/status").body["account"];
  EXPECT_EQ(account["archivedCount"], 4);
  EXPECT_EQ(account["deletedCount"], 4);
  EXPECT_TRUE(account["lastRunAt"].is_string());
}

}  // namespace
}  // namespace tidora::service::testing
