// The Discord connector against the sandbox's Discord part over real loopback HTTP: the bot's
// servers, only the signed-in person's messages, deleting one, and per-route limits respected.
#include "discord/discord_connector.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "sandbox.h"
#include "tests/reddit_fixture.h"

namespace tidora::service::discord {
namespace {

using nlohmann::json;

// Each test builds its own connector from options_, and the connector keeps a const copy of them.
// A change to options_ must therefore come before the connector is constructed, or it has no
// effect.
class DiscordConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Status started = sandbox_.start();
    // A failed start leaves SetUp here and gtest then skips the test body, so no test runs with
    // api_base still at its default, the public Discord address.
    ASSERT_TRUE(started.is_ok()) << started.message();
    options_.bot_token = "sandbox-discord-bot-token";
    options_.api_base = sandbox_.base_url() + "/discord/api/v10";
  }
  // The sample person's Discord id, as the sandbox's own messages name it.
  std::string person_id(const std::string& channel) {
    // Asks the sandbox directly instead of through the connector, so the expected id does not come
    // from the code under test. A channel without a message by this person gives an empty string,
    // which the caller takes as a reason to try the next channel.
    auto a = testing::http_call("GET", options_.api_base + "/channels/" + channel + "/messages?limit=100", "", "",
                                {{"Authorization", "Bot sandbox-discord-bot-token"}});
    for (const auto& m : a.body) {
      if (m["author"]["username"] == "tidora_sample") return m["author"]["id"];
    }
    return {};
  }
  // Declared first and so destroyed last, after the HTTP client that talks to it.
  sandbox::Sandbox sandbox_{sandbox::Options{}};
  DiscordOptions options_;
  std::unique_ptr<Clock> clock_ = make_system_clock();
  std::unique_ptr<net::HttpClient> http_ = net::make_curl_client();
  std::unique_ptr<secrets::SecretStore> store_ = secrets::make_memory_store();
};

// Follows one identity from absent to adopted, then lists, filters and deletes with it; the steps
// build on each other and cannot be reordered.
TEST_F(DiscordConnectorTest, ListsOnlyThePersonsMessagesAndDeletesOne) {
  DiscordConnector discord(options_, *http_, *clock_, *store_);
  auto status = discord.status_json();
  ASSERT_TRUE(status.is_ok()) << status.status().message();
  ASSERT_FALSE((*status)["guilds"].empty());
  // The bot token alone is enough to list servers, but it gives no account: that appears only once
  // an identity is known.
  EXPECT_FALSE(status->contains("account"));
  std::string guild = (*status)["guilds"][0]["id"];
  auto before = discord.items(guild, 25, "");
  EXPECT_EQ(before.status().kind(), ErrorKind::kUnauthorized) << "without a sign-in nobody's messages are listed";

  // Find a channel with the person's messages through the bot, as a sign-in would name them.
  auto channels = testing::http_call("GET", options_.api_base + "/guilds/" + guild + "/channels", "", "",
                                     {{"Authorization", "Bot sandbox-discord-bot-token"}});
  std::string me;
  for (const auto& c : channels.body) {
    // Type 0 is a server text channel in Discord's API. The me.empty() test stops the lookups
    // after the first channel that yields an id.
    if (c["type"] == 0 && me.empty()) me = person_id(c["id"]);
  }
  ASSERT_FALSE(me.empty());
  // Stands in for complete_sign_in(), which would need a real authorization code.
  discord.adopt(DiscordUser{me, "tidora_sample"});

  auto items = discord.items(guild, 100, "");
  ASSERT_TRUE(items.is_ok()) << items.status().message();
  ASSERT_FALSE((*items)["items"].empty());
  EXPECT_EQ((*items)["account"]["id"], "discord-live:" + me);
  // "~" sorts after the digits, so a first createdAt such as "2024-..." passes the comparison.
  // From then on each value must be no later than the one before it, which checks newest-first
  // order and allows equal times.
  std::string previous = "~";
  for (const auto& item : (*items)["items"]) {
    EXPECT_EQ(item["accountId"], "discord-live:" + me);
    EXPECT_EQ(item["type"], "message");
    EXPECT_FALSE(item["raw"]["channel_id"].get<std::string>().empty());
    EXPECT_LE(item["createdAt"].get<std::string>(), previous);
    previous = item["createdAt"];
  }
  auto one = (*items)["items"][0];
  // Taken from a message that is known to exist, so the filter has something to match; a body
  // shorter than four bytes is used whole.
  std::string word = one["body"].get<std::string>().substr(0, 4);
  auto filtered = discord.items(guild, 100, word);
  ASSERT_TRUE(filtered.is_ok());
  for (const auto& item : (*filtered)["items"])
    EXPECT_NE(item["body"].get<std::string>().find(word), std::string::npos);

  auto removed = discord.remove(one["raw"]["channel_id"], one["id"]);
  ASSERT_TRUE(removed.is_ok()) << removed.status().message();
  // Repeating the same deletion must report not found, which shows that the first one really took
  // the message away on the server.
  auto again = discord.remove(one["raw"]["channel_id"], one["id"]);
  EXPECT_EQ(again.status().kind(), ErrorKind::kNotFound);
  auto after = discord.items(guild, 100, "");
  for (const auto& item : (*after)["items"]) EXPECT_NE(item["id"], one["id"]);
  // "12a" is not all digits, so it fails as bad input although a bot is configured.
  EXPECT_EQ(discord.remove("12a", "1").status().kind(), ErrorKind::kBadInput);
}

// One connector serves the whole loop because the times at which routes become ready are kept per
// instance. At five requests a second, twelve calls go 5, 5 and 2, so the connector has to wait
// for a reset at least twice.
TEST_F(DiscordConnectorTest, ARouteBurstWaitsForItsBucketInsteadOfFailing) {
  DiscordConnector discord(options_, *http_, *clock_, *store_);
  // The sandbox allows five requests per route per second; twelve status calls must all succeed.
  for (int i = 0; i < 12; ++i) {
    auto status = discord.status_json();
    ASSERT_TRUE(status.is_ok()) << i << ": " << status.status().message();
  }
  // Success alone would not prove the waiting, since a 429 that is retried also ends well. The
  // sandbox's request log settles it: exactly twelve calls means one per status_json() and no
  // retries, and none of them was limited.
  int calls = 0, limited = 0;
  for (const auto& r : testing::http_call("GET", sandbox_.base_url() + "/__sandbox/requests").body) {
    if (r["path"] != "/discord/api/v10/users/@me/guilds") continue;
    ++calls;
    limited += r["status"] == 429 ? 1 : 0;
  }
  EXPECT_EQ(calls, 12);
  EXPECT_EQ(limited, 0);
}

// status_json() still succeeds and carries a note, while listing and deleting return an error. The
// sign-in is not set up either, because the fixture leaves client_id empty.
TEST_F(DiscordConnectorTest, WithoutABotTokenEveryCallSaysDiscordIsNotSetUp) {
  options_.bot_token.clear();
  DiscordConnector discord(options_, *http_, *clock_, *store_);
  EXPECT_EQ(discord.config_json()["botTokenConfigured"], false);
  auto status = discord.status_json();
  ASSERT_TRUE(status.is_ok());
  EXPECT_NE((*status)["note"].get<std::string>().find("Discord is not set up"), std::string::npos);
  EXPECT_EQ(discord.items("1", 25, "").status().kind(), ErrorKind::kNotConfigured);
  EXPECT_EQ(discord.remove("1", "2").status().kind(), ErrorKind::kNotConfigured);
  EXPECT_EQ(discord.signin_ready().kind(), ErrorKind::kNotConfigured);
}

}  // namespace
}  // namespace tidora::service::discord
