// Rate limits, faults, reset and the request log over real HTTP.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

using nlohmann::json;

class LimitsTest : public SandboxTest {
 protected:
  void SetUp() override {
    Options options;
    options.budget = 5;
    options.window_seconds = 60;
    start(options);
    tokens_ = sign_in();
  }
  HttpResponse me(const std::string& agent = kAgent) {
    return http_->get("/api/v1/me", {"Authorization: bearer " + tokens_.access, "User-Agent: " + agent});
  }
  Tokens tokens_;
};

TEST_F(LimitsTest, EveryApiAnswerCarriesTheWindowAndTheBudgetEndsIn429) {
  // 1800000010 is 10 s into its 60 s window.
  for (int used = 1; used <= 5; ++used) {
    HttpResponse res = me();
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("x-ratelimit-used"), std::to_string(used));
    EXPECT_EQ(res.header("x-ratelimit-remaining"), std::to_string(5 - used) + ".0");
    EXPECT_EQ(res.header("x-ratelimit-reset"), "50");
  }
  HttpResponse over = me();
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.json(), json({{"message", "Too Many Requests"}, {"error", 429}}));
  EXPECT_EQ(over.header("retry-after"), "50");
  EXPECT_EQ(over.header("x-ratelimit-used"), "6");
  EXPECT_EQ(over.header("x-ratelimit-remaining"), "0.0");
  // Refusals count and carry the headers too.
  HttpResponse unauthorized = http_->get("/api/v1/me", {std::string("User-Agent: ") + kAgent});
  EXPECT_EQ(unauthorized.header("x-ratelimit-used"), "7");
  // The next window starts on the clock's minute.
  now_->store(1800000060.5);
  HttpResponse fresh = me();
  EXPECT_EQ(fresh.status, 200);
  EXPECT_EQ(fresh.header("x-ratelimit-used"), "1");
  EXPECT_EQ(fresh.header("x-ratelimit-reset"), "60");
  // The auth host keeps no such window.
  EXPECT_EQ(http_->post_form("/api/v1/revoke_token", {{"token", "x"}}, {"Authorization: Basic dGlkb3JhLXNhbmRib3g6"})
                .header("x-ratelimit-used"),
            "");
}

TEST_F(LimitsTest, DefaultUserAgentsGetWhoaThereAndAreNotCounted) {
  for (const char* agent : {"", "curl/7.88.1", "python-requests/2.31.0", "Go-http-client/1.1"}) {
    HttpResponse res = me(agent);
    EXPECT_EQ(res.status, 429) << agent;
    EXPECT_NE(res.body.find("whoa there, pardner!"), std::string::npos);
    EXPECT_NE(res.header("content-type").find("text/html"), std::string::npos);
    EXPECT_EQ(res.header("retry-after"), "2");
    EXPECT_EQ(res.header("x-ratelimit-used"), "");
  }
  EXPECT_EQ(me().header("x-ratelimit-used"), "1");
}

TEST_F(LimitsTest, FailEveryAnswers503WithAnEmptyBodyOnEveryNthApiRequest) {
  ASSERT_EQ(http_->post("/__sandbox/faults", R"({"failEvery": 2})", "application/json").status, 200);
  std::vector<long> statuses;
  for (int i = 0; i < 4; ++i) {
    HttpResponse res = me();
    statuses.push_back(res.status);
    if (res.status == 503) {
      EXPECT_EQ(res.body, "");
      EXPECT_NE(res.header("content-type").find("application/json"), std::string::npos);
      EXPECT_FALSE(res.header("x-ratelimit-used").empty());
    }
  }
  EXPECT_EQ(statuses, (std::vector<long>{200, 503, 200, 503}));
  // Sign-in is not an API request and never fails this way.
  EXPECT_FALSE(sign_in().access.empty());
}

TEST_F(LimitsTest, DelayHoldsEveryAnswerBack) {
  ASSERT_EQ(http_->post("/__sandbox/faults", R"({"delayMs": 150})", "application/json").status, 200);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(me().status, 200);
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(elapsed, std::chrono::milliseconds(150));
}

TEST_F(LimitsTest, FaultsRejectBadBodiesAndKeepTheirValues) {
  const std::vector<std::string> bad = {"",
                                        "not json",
                                        "[1]",
                                        R"({"failEvery": -1})",
                                        R"({"delayMs": "5"})",
                                        R"({"tokenTtlSeconds": 0})",
                                        R"({"failEvery": 1.5})"};
  for (const auto& body : bad) {
    HttpResponse res = http_->post("/__sandbox/faults", body, "application/json");
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_TRUE(res.json().contains("error")) << body;
  }
  json faults = http_->get("/__sandbox/faults").json();
  EXPECT_EQ(faults["failEvery"], 0);
  EXPECT_EQ(faults["tokenTtlSeconds"], 3600);
  json partial = http_->post("/__sandbox/faults", R"({"delayMs": 1})", "application/json").json();
  EXPECT_EQ(partial["delayMs"], 1);
  EXPECT_EQ(partial["tokenTtlSeconds"], 3600) << "members left out keep their values";
}

TEST_F(LimitsTest, ResetRestoresTheSeedsStartAndTheLogNeverHoldsATokenOrCode) {
  const json start_items = items();
  const std::string name = start_items[0]["name"];
  HttpResponse edited = http_->post_form("/api/editusertext", {{"thing_id", name}, {"text", "x"}, {"api_type", "json"}},
                                         api(tokens_.access));
  ASSERT_EQ(edited.status, 200);
  http_->post_form("/api/del", {{"id", name}}, api(tokens_.access));
  http_->get("/user/tidora_sample/overview?limit=2&raw_json=1", api(tokens_.access));
  ASSERT_EQ(http_->post("/__sandbox/faults", R"({"failEvery": 3})", "application/json").status, 200);

  json log = http_->get("/__sandbox/requests").json();
  ASSERT_GE(log.size(), 5u);
  const std::string text = log.dump();
  EXPECT_EQ(text.find(tokens_.access), std::string::npos);
  EXPECT_EQ(text.find(tokens_.refresh), std::string::npos);
  EXPECT_EQ(text.find("code="), std::string::npos);
  json last = log.back();
  EXPECT_EQ(last["method"], "GET");
  EXPECT_EQ(last["path"], "/user/tidora_sample/overview");
  EXPECT_EQ(last["query"], "limit=2&raw_json=1");
  EXPECT_EQ(last["status"], 200);
  EXPECT_EQ(last["userAgent"], kAgent);
  EXPECT_EQ(last["time"], "2027-01-15T08:00:10.000Z");
  for (const auto& entry : log) EXPECT_EQ(entry["path"].get<std::string>().rfind("/__sandbox", 0), std::string::npos);

  ASSERT_EQ(http_->post("/__sandbox/reset", "", "application/json").status, 200);
  EXPECT_EQ(items(), start_items);
  EXPECT_EQ(http_->get("/__sandbox/requests").json(), json::array());
  EXPECT_EQ(http_->get("/__sandbox/faults").json()["failEvery"], 0);
  EXPECT_EQ(me().status, 401) << "tokens are gone";
  EXPECT_EQ(me().header("x-ratelimit-used"), "2") << "a fresh window";
}

// A client that has its answer must find the request in the log. The sandbox clock is read once
// for an unknown path, to stamp the log entry; this clock waits there to see whether the answer
// reaches the client first. The wait is only a bound: an answer held until the entry is made
// cannot arrive during it, and one sent before the entry arrives well within it.
TEST(RequestLogTest, AnEntryIsMadeBeforeItsAnswerIsSent) {
  std::mutex mu;
  std::condition_variable cv;
  bool answered = false;
  int stamps = 0;
  bool answered_before_stamp = false;
  Options options;
  options.port = 0;
  options.history_end_utc = 1799971200;
  options.clock = [&] {
    std::unique_lock lock(mu);
    ++stamps;
    answered_before_stamp = cv.wait_for(lock, std::chrono::seconds(1), [&] { return answered; });
    return 1800000010.0;
  };
  Sandbox sandbox(std::move(options));
  const Status started = sandbox.start();
  ASSERT_TRUE(started.is_ok()) << started.message();
  HttpClient http(sandbox.base_url());

  EXPECT_EQ(http.get("/api/v1/nothing-here", {std::string("User-Agent: ") + kAgent}).status, 404);
  {
    std::lock_guard lock(mu);
    answered = true;
  }
  cv.notify_all();
  json log = http.get("/__sandbox/requests").json();
  sandbox.stop();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["path"], "/api/v1/nothing-here");
  EXPECT_EQ(log[0]["status"], 404);
  std::lock_guard lock(mu);
  EXPECT_EQ(stamps, 1);
  EXPECT_FALSE(answered_before_stamp) << "the answer went out before its log entry was made";
}

TEST_F(LimitsTest, UnknownPathsAnswerRedditsNotFound) {
  HttpResponse res = http_->get("/api/v1/nothing-here", api(tokens_.access));
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.json(), json({{"message", "Not Found"}, {"error", 404}}));
}

}  // namespace
}  // namespace tidora::sandbox::testing
