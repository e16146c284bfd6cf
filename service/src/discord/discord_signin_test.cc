/*
 * Runs the sign-in against scripted HTTP answers and a fake clock, so nothing leaves the process.
 * It checks the authorize address, then a code exchange that yields an identity, then a refused
 * exchange on the same connector.
 */
#include <gtest/gtest.h>

#include "discord/discord_connector.h"
#include "tests/fakes.h"

namespace tidora::service::discord {
namespace {

TEST(DiscordSigninTest, TheSignInLearnsWhoThePersonIsAndKeepsNoToken) {
  DiscordOptions options;
  options.client_id = "1234";
  options.api_base = "https://discord.test/api/v10";
  options.redirect_uri = "http://127.0.0.1:8787/api/auth/discord/callback";
  testing::FakeClock clock;
  testing::ScriptedHttp http;
  auto store = secrets::make_memory_store();
  DiscordConnector discord(options, http, clock, *store);

  // The authorize page sits on the host itself, without the /api/v10 part of api_base. rfind with
  // position 0 matches only at the start, so further parameters may follow the state.
  auto url = discord.authorize_url("state-1");
  EXPECT_EQ(
      url.rfind("https://discord.test/oauth2/authorize?client_id=1234&response_type=code&scope=identify&state=state-1",
                0),
      0u)
      << url;

  http.on("/oauth2/token/revoke", 200, "");
  http.on("/oauth2/token", 200, R"({"access_token":"user-access","token_type":"Bearer","scope":"identify"})");
  http.on("/users/@me", 200, R"({"id":"80351110224678912","username":"nelly","global_name":null})");
  ASSERT_TRUE(discord.complete_sign_in("the-code").is_ok());
  EXPECT_EQ(discord.user()->id, "80351110224678912");
  EXPECT_EQ(discord.user()->username, "nelly");
  // The access token is revoked once the identity is known, and the stored record must not contain
  // it.
  EXPECT_EQ(http.count("/oauth2/token/revoke"), 1);
  EXPECT_EQ(store->load("discord-identity")->value().find("user-access"), std::string::npos);

  http.on("/oauth2/token", 400, R"({"error":"invalid_grant"})");
  EXPECT_EQ(discord.complete_sign_in("bad").kind(), ErrorKind::kRefused);
}

}  // namespace
}  // namespace tidora::service::discord
