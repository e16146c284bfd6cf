// The accounts Tidora keeps signed in, over one secret store that outlives each RedditAccounts (as
// the system store outlives the service): a sign-in kept by a single-account Tidora opens as the
// first account, each sign-in adds its account, a restart finds them all, and signing one out
// leaves the other's sign-in where it was.
#include "reddit/reddit_accounts.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;
using testing::FakeClock;
using testing::ScriptedHttp;

std::vector<std::string> names(const json& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a["username"].get<std::string>() + (a["current"].get<bool>() ? "*" : ""));
  return out;
}

class RedditAccountsTest : public ::testing::Test {
 protected:
  std::unique_ptr<RedditAccounts> open() {
    auto accounts = std::make_unique<RedditAccounts>(testing::scripted_reddit_options(), http_, clock_, *store_);
    accounts->start();
    return accounts;
  }
  // A sign-in Reddit answers for `user`, with the refresh token `refresh`.
  void sign_in(RedditAccounts& accounts, const std::string& user, const std::string& refresh) {
    http_.on("/api/v1/access_token", 200,
             json{{"access_token", "a-" + user}, {"expires_in", 3600}, {"refresh_token", refresh}}.dump());
    http_.on("/api/v1/me", 200, json{{"name", user}}.dump());
    ASSERT_TRUE(accounts.complete_sign_in("code").is_ok());
  }
  std::string refresh_token_in(const std::string& key) {
    auto stored = store_->load(key);
    if (!stored.is_ok() || !stored->has_value()) return "";
    return json::parse(**stored).value("refreshToken", "");
  }

  FakeClock clock_;
  ScriptedHttp http_;
  std::unique_ptr<secrets::SecretStore> store_ = std::make_unique<testing::SystemLikeStore>();
};

TEST_F(RedditAccountsTest, AnEarlierSignInIsTheFirstAccountAndEverySignInIsKeptAcrossARestart) {
  // What a single-account Tidora left in the store.
  ASSERT_TRUE(store_->save("reddit", json{{"username", "Alice"}, {"refreshToken", "r-alice"}}.dump()).is_ok());
  {
    auto accounts = open();
    EXPECT_EQ(names(accounts->list()), std::vector<std::string>{"Alice*"});
    sign_in(*accounts, "bob", "r-bob");
    EXPECT_EQ(names(accounts->list()), (std::vector<std::string>{"Alice", "bob*"}));
    // Signing an account in again keeps its one entry.
    sign_in(*accounts, "Alice", "r-alice-2");
    EXPECT_EQ(names(accounts->list()), (std::vector<std::string>{"Alice*", "bob"}));
    EXPECT_EQ(refresh_token_in("reddit"), "r-alice-2");
    ASSERT_TRUE(accounts->select("bob").is_ok());
    EXPECT_FALSE(accounts->select("carol").is_ok());
  }
  auto again = open();
  EXPECT_EQ(names(again->list()), (std::vector<std::string>{"Alice", "bob*"}));
  ASSERT_NE(again->find("alice"), nullptr);
  EXPECT_EQ(again->current()->username().value_or(""), "bob");
}

TEST_F(RedditAccountsTest, SigningOneAccountOutLeavesTheOthersSignInAndItsEntryFree) {
  auto accounts = open();
  sign_in(*accounts, "alice", "r-alice");
  sign_in(*accounts, "bob", "r-bob");
  http_.on("/api/v1/revoke_token", 200, "", {}, true);
  auto out = accounts->sign_out("bob");
  ASSERT_TRUE(out.is_ok()) << out.status().message();
  EXPECT_EQ((*out)["connected"], true);
  EXPECT_EQ(names(accounts->list()), std::vector<std::string>{"alice*"});
  EXPECT_EQ(refresh_token_in("reddit"), "r-alice");
  EXPECT_EQ(accounts->find("bob"), nullptr);

  // The first entry signed out is free for the next sign-in; the other keeps its own.
  ASSERT_TRUE(accounts->sign_out("alice").is_ok());
  EXPECT_TRUE(accounts->list().empty());
  EXPECT_EQ(refresh_token_in("reddit"), "");
  sign_in(*accounts, "carol", "r-carol");
  EXPECT_EQ(refresh_token_in("reddit"), "r-carol");
  EXPECT_EQ(names(open()->list()), std::vector<std::string>{"carol*"});
}

}  // namespace
}  // namespace tidora::service::reddit
