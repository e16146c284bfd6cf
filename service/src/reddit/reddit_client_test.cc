#include "reddit/reddit_client.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace tidora::service::reddit {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::rate_headers;
using testing::ScriptedHttp;

// Its tokens end in 1 and those of signed_in end in 0, so a check can tell a renewed token from
// the first one.
constexpr const char* kGrant =
    R"({"access_token":"access-1","token_type":"bearer","expires_in":3600,"scope":"identity history read edit","refresh_token":"refresh-1"})";

class RedditClientTest : public ::testing::Test {
 protected:
  // Must run before client_ is used. The keeper is made first because the client holds a reference
  // to it; a second call replaces both and starts a new token lifetime at the clock's current
  // time.
  void signed_in(secrets::SecretStore& store, int expires_in = 3600) {
    keeper_ = std::make_unique<TokenKeeper>(store, memory_, oauth_, clock_);
    TokenGrant g;
    g.access_token = "access-0";
    g.refresh_token = "refresh-0";
    g.expires_in = expires_in;
    ASSERT_TRUE(keeper_->adopt("someone", g).is_ok());
    client_ = std::make_unique<RedditClient>(options_, http_, clock_, pacer_, *keeper_);
  }
  RedditOptions options_ = testing::scripted_reddit_options();
  FakeClock clock_;
  ScriptedHttp http_;
  std::unique_ptr<secrets::SecretStore> system_ = std::make_unique<testing::SystemLikeStore>();
  std::unique_ptr<secrets::SecretStore> fallback_ = secrets::make_memory_store();
  // Bound to *fallback_, so it must be declared after it. Likewise oauth_ and pacer_ follow the
  // options, HTTP and clock objects they take, and the keeper and client come last so that they
  // are destroyed first.
  secrets::SecretStore& memory_ = *fallback_;
  RedditOAuth oauth_{options_, http_, clock_};
  Pacer pacer_{clock_};
  std::unique_ptr<TokenKeeper> keeper_;
  std::unique_ptr<RedditClient> client_;
};

TEST_F(RedditClientTest, A401RefreshesOnceAndRetries) {
  signed_in(*system_);
  http_.on("/api/v1/me", 401, R"({"message":"Unauthorized","error":401})");
  http_.on("/api/v1/access_token", 200, kGrant);
  http_.on("/api/v1/me", 200, R"({"name":"someone"})");
  auto res = client_->get("/api/v1/me");
  ASSERT_TRUE(res.is_ok());
  EXPECT_EQ(res->status, 200);
  auto sent = http_.sent();
  // The three requests are the rejected read, the token refresh and the repeated read, so index 2
  // is the one that must carry access-1.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].headers[0].second, "bearer access-0");
  EXPECT_EQ(sent[2].headers[0].second, "bearer access-1");
  EXPECT_NE(sent[2].url.find("raw_json=1"), std::string::npos);
  // The rotated refresh token was stored.
  EXPECT_NE(system_->load("reddit")->value().find("refresh-1"), std::string::npos);

  // A second 401 after the refresh is the end of the sign-in, not a loop.
  http_.on("/api/v1/me", 401, "{}");
  http_.on("/api/v1/access_token", 200, kGrant);
  http_.on("/api/v1/me", 401, "{}");
  // The refreshed flag belongs to one call, so this call may refresh again; its own second 401 is
  // what ends it.
  auto again = client_->get("/api/v1/me");
  EXPECT_FALSE(again.is_ok());
  EXPECT_EQ(again.status().kind(), ErrorKind::kUnauthorized);
}

// A new sign-in asks whose it is with its own token: never the kept one (another account's), never
// refreshed, and counted by the pacer like every request.
TEST_F(RedditClientTest, ARequestWithTheTokenOfANewSignInUsesThatTokenAndIsPaced) {
  signed_in(*system_);
  http_.on("/api/v1/me", 200, R"({"name":"other"})", rate_headers(420, 180, 200));
  auto res = client_->get_with_token("/api/v1/me", "fresh-token", "");
  ASSERT_TRUE(res.is_ok());
  auto sent = http_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].headers[0].second, "bearer fresh-token");
  EXPECT_NE(sent[0].url.find("/api/v1/me?raw_json=1"), std::string::npos);
  auto limit = pacer_.state();
  EXPECT_TRUE(limit.known);
  EXPECT_EQ(limit.remaining, 420);

  http_.on("/api/v1/me", 401, "{}");
  auto refused = client_->get_with_token("/api/v1/me", "fresh-token", "");
  ASSERT_TRUE(refused.is_ok());
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(http_.count("/api/v1/access_token"), 0);
}

TEST_F(RedditClientTest, ARefusedRefreshForgetsTheSignIn) {
  signed_in(*system_);
  // Two hours exceed the 3600 s lifetime, so the client has to renew before it can send.
  clock_.advance(2h);  // the access token has expired
  http_.on("/api/v1/access_token", 400, R"({"message":"Bad Request","error":400})");
  auto res = client_->get("/api/v1/me");
  EXPECT_EQ(res.status().kind(), ErrorKind::kUnauthorized);
  EXPECT_FALSE(keeper_->username().has_value());
  EXPECT_FALSE(system_->load("reddit")->has_value());
  EXPECT_NE(keeper_->note().find("Sign in to Reddit again"), std::string::npos);
  // The token is fetched before the request is built, so a refused refresh means the read itself
  // is not sent.
  EXPECT_EQ(http_.count("/api/v1/me"), 0);
}

TEST_F(RedditClientTest, A429WaitsRetryAfterAndFaultsAreRetriedABoundedNumberOfTimes) {
  signed_in(*system_);
  http_.on("/api/del", 429, "{}", {{"retry-after", "7"}});
  http_.on("/api/del", 200, "{}", rate_headers(900, 100, 300));
  auto res = client_->post("/api/del", {{"id", "t1_a"}});
  ASSERT_TRUE(res.is_ok());
  EXPECT_EQ(res->status, 200);
  // The client waits 7250 ms for a Retry-After of 7; the check asks for at least the time Reddit
  // named.
  EXPECT_GE(clock_.slept(), 7000ms);
  EXPECT_NE(http_.sent().back().body.find("api_type=json"), std::string::npos);

  // A network that never answers: four attempts, then an error a person can act on.
  http_.fail("/api/del", true);
  // This failure is of a kind other than kNoAnswer, which would have ended a POST after one
  // attempt.
  auto down = client_->post("/api/del", {{"id", "t1_a"}});
  EXPECT_EQ(down.status().kind(), ErrorKind::kUpstream);
  EXPECT_NE(down.status().message().find("Check the connection"), std::string::npos);
  // The two sends of the first half are still counted: 2 + 3 retries + 1 first attempt = 6.
  EXPECT_EQ(http_.count("/api/del"), 2 + RedditClient::kMaxRetries + 1);
}

TEST_F(RedditClientTest, ReadsAreRetriedOnServerErrorsButWritesAreNot) {
  signed_in(*system_);
  for (int i = 0; i < 2; ++i) http_.on("/api/info", 503, "");
  http_.on("/api/info", 200, R"({"data":{"children":[]}})");
  auto read = client_->get("/api/info?id=t1_a");
  ASSERT_TRUE(read.is_ok());
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(http_.count("/api/info"), 3);
  EXPECT_EQ(clock_.slept(), 3000ms);  // 1 s, then 2 s

  // A write that failed on Reddit's side may still have been applied: it comes back at once, for
  // its caller to read the item back, and is never sent twice here.
  http_.on("/api/editusertext", 504, "");
  http_.on("/api/editusertext", 200, R"({"json":{"errors":[]}})");
  auto write = client_->post("/api/editusertext", {{"thing_id", "t1_a"}, {"text", "x"}});
  ASSERT_TRUE(write.is_ok());
  EXPECT_EQ(write->status, 504);
  EXPECT_EQ(http_.count("/api/editusertext"), 1);
}

// The page shows a wait Reddit asked for and counts it in the time left; the client's own back-off
// is no such wait.
TEST_F(RedditClientTest, AWaitRedditAskedForIsKnownUntilItEnds) {
  signed_in(*system_);
  for (int i = 0; i < 2; ++i) http_.on("/api/editusertext", 503, "");
  http_.on("/api/editusertext", 200, R"({"json":{"errors":[]}})");
  ASSERT_TRUE(client_->post("/api/editusertext", {{"thing_id", "t1_a"}, {"text", "x"}}).is_ok());
  EXPECT_FALSE(client_->asked_wait_until().has_value());

  auto start = clock_.now();
  client_->hold(10min);
  client_->hold(1min);  // a shorter wait asked later does not shorten it
  ASSERT_TRUE(client_->asked_wait_until().has_value());
  EXPECT_EQ(*client_->asked_wait_until(), start + 10min);
  clock_.advance(10min);
  EXPECT_FALSE(client_->asked_wait_until().has_value());
}

// The publisher takes precedence over the account, and with both empty the "by" part is left out.
TEST(UserAgentTest, NamesThePublisherElseTheSignedInAccount) {
  EXPECT_EQ(user_agent_of("1.2.3", "tidora_dev", "someone"), "desktop:io.tidora.desktop:v1.2.3 (by /u/tidora_dev)");
  EXPECT_EQ(user_agent_of("1.2.3", "", "someone"), "desktop:io.tidora.desktop:v1.2.3 (by /u/someone)");
  EXPECT_EQ(user_agent_of("1.2.3", "", ""), "desktop:io.tidora.desktop:v1.2.3");
}

TEST_F(RedditClientTest, WithoutASystemStoreTokensLiveInMemoryAndSaySo) {
  testing::FailingStore broken;
  signed_in(broken);
  EXPECT_EQ(keeper_->storage(), "memory");
  EXPECT_NE(keeper_->note().find("in memory only"), std::string::npos);
  // The fallback store holds the sign-in after the system store failed, so the username is still
  // known below.
  EXPECT_TRUE(memory_.load("reddit")->has_value());
  EXPECT_EQ(keeper_->username().value_or(""), "someone");
}

TEST_F(RedditClientTest, TheSystemStoreKeepsTheSignInAcrossKeepers) {
  signed_in(*system_);
  EXPECT_EQ(keeper_->storage(), "system");
  // Shares only the stores with the first keeper, so the name it reports must come from what was
  // saved.
  TokenKeeper later(*system_, memory_, oauth_, clock_);
  later.start_loading();
  EXPECT_EQ(later.username().value_or(""), "someone");
  http_.on("/api/v1/access_token", 200, kGrant);
  // Yields access-1 through a refresh with the saved refresh-0, which shows that the new keeper
  // did not have access-0 to hand out.
  auto token = later.access_token(false);
  ASSERT_TRUE(token.is_ok());
  EXPECT_EQ(*token, "access-1");
  EXPECT_NE(http_.sent().back().body.find("refresh_token=refresh-0"), std::string::npos);
}

// Before the first sign-in on a system without a keyring the person is told the system may ask to
// make one; once a sign-in is stored, or when there is a keyring, not.
TEST_F(RedditClientTest, AMissingKeyringIsKnownUntilTheFirstSignInIsStored) {
  testing::SystemLikeStore without;
  without.without_keyring = true;
  TokenKeeper first(without, memory_, oauth_, clock_);
  first.start_loading();
  ASSERT_FALSE(first.username().has_value());  // waits for the stored sign-in to be read
  EXPECT_TRUE(first.keyring_to_be_made());
  TokenGrant g;
  g.access_token = "access-0";
  g.refresh_token = "refresh-0";
  ASSERT_TRUE(first.adopt("someone", g).is_ok());
  EXPECT_FALSE(first.keyring_to_be_made());

  TokenKeeper with(*system_, memory_, oauth_, clock_);
  with.start_loading();
  ASSERT_FALSE(with.username().has_value());
  EXPECT_FALSE(with.keyring_to_be_made());
}

// A token is renewed only when it would lapse before the next request could finish (the longest
// a request may take, 16 s, or half of a short token's life), never before every request.
TEST_F(RedditClientTest, ATokenIsRenewedOnlyWhenItWouldLapseDuringTheNextRequest) {
  struct Case {
    int lifetime_s;
    int used_until_s;  // the token is used without renewal up to here
    int renewed_at_s;  // and renewed at the first request from here
  };
  // This one scripted answer serves all the reads in the loops below.
  http_.on("/api/v1/me", 200, R"({"name":"someone"})", {}, true);
  // The margin is the smaller of 16 s and half the lifetime. For 3600 s renewal is due from 3584,
  // between 3580 and 3590; for 60 s from 44, between 40 and 50; for 30 s half is 15, so from 15,
  // between 10 and 20.
  for (const auto& c : std::vector<Case>{{3600, 3580, 3590}, {60, 40, 50}, {30, 10, 20}}) {
    signed_in(*system_, c.lifetime_s);
    // The request count runs on across cases, so each case compares with its own starting value.
    const int renewals = http_.count("/api/v1/access_token");
    // The first read happens at age 0 without moving the clock, so t equals the token's age at
    // each read.
    for (int t = 0; t <= c.used_until_s; t += 5) {
      if (t > 0) clock_.advance(5s);
      ASSERT_TRUE(client_->get("/api/v1/me").is_ok());
    }
    EXPECT_EQ(http_.count("/api/v1/access_token"), renewals) << "lifetime " << c.lifetime_s;
    // Moves the age from used_until_s to renewed_at_s, 10 s in each of the three cases.
    clock_.advance(std::chrono::seconds(c.renewed_at_s - c.used_until_s));
    // Queued after the check that no renewal had happened, so the grant is there for the one
    // renewal expected next.
    http_.on("/api/v1/access_token", 200, kGrant);
    ASSERT_TRUE(client_->get("/api/v1/me").is_ok());
    EXPECT_EQ(http_.count("/api/v1/access_token"), renewals + 1) << "lifetime " << c.lifetime_s;
  }
}

}  // namespace
}  // namespace tidora::service::reddit
