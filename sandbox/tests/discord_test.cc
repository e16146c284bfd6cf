// The Discord part over real HTTP: bot-token authentication, guilds, channels, message paging,
// deleting, and the per-route rate bucket.
#include <set>

#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

using nlohmann::json;

const std::string kBase = "/discord/api/v10";
const std::vector<std::string> kBot = {"Authorization: Bot sandbox-discord-bot-token", "User-Agent: DiscordBot (x, 1)"};

class DiscordTest : public SandboxTest {
 protected:
  void SetUp() override { start(); }
  // Each call moves the clock on by a second so the rate bucket never fills.
  HttpResponse get(const std::string& path) {
    now_->store(now_->load() + 1);
    return http_->get(kBase + path, kBot);
  }
  std::string first_text_channel() {
    json guilds = get("/users/@me/guilds").json();
    for (const auto& c : get("/guilds/" + guilds[0]["id"].get<std::string>() + "/channels").json()) {
      if (c["type"] == 0) return c["id"];
    }
    return "";
  }
};

TEST_F(DiscordTest, OnlyTheBotTokenIsAccepted) {
  for (const std::string& auth : {std::string(""), std::string("Authorization: Bot wrong"),
                                  std::string("Authorization: Bearer sandbox-discord-bot-token")}) {
    std::vector<std::string> headers;
    if (!auth.empty()) headers.push_back(auth);
    HttpResponse res = http_->get(kBase + "/users/@me", headers);
    EXPECT_EQ(res.status, 401) << auth;
    EXPECT_EQ(res.json(), json({{"message", "401: Unauthorized"}, {"code", 0}}));
  }
  json me = get("/users/@me").json();
  EXPECT_EQ(me["bot"], true);
  EXPECT_FALSE(me["id"].get<std::string>().empty());
}

TEST_F(DiscordTest, GuildsChannelsAndMessagesPageNewestFirst) {
  json guilds = get("/users/@me/guilds").json();
  ASSERT_GE(guilds.size(), 1u);
  EXPECT_EQ(guilds[0]["name"], "Tidora Sample Server");
  const std::string channel = first_text_channel();
  ASSERT_FALSE(channel.empty());

  std::vector<std::string> seen;
  std::string before;
  while (true) {
    json page = get("/channels/" + channel + "/messages?limit=10" + (before.empty() ? "" : "&before=" + before)).json();
    if (page.empty()) break;
    for (const auto& m : page) {
      EXPECT_EQ(m["channel_id"], channel);
      if (!seen.empty()) {
        EXPECT_LT(std::stoull(m["id"].get<std::string>()), std::stoull(seen.back()));
      }
      seen.push_back(m["id"]);
    }
    before = page.back()["id"];
  }
  EXPECT_GE(seen.size(), 30u);
  EXPECT_EQ(get("/channels/" + channel + "/messages").json().size(), std::min<std::size_t>(50, seen.size()));

  // after gives the messages right after the cursor, still newest first.
  json after = get("/channels/" + channel + "/messages?limit=3&after=" + seen.back()).json();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2]["id"], seen[seen.size() - 2]);
  EXPECT_EQ(after[0]["id"], seen[seen.size() - 4]);

  EXPECT_EQ(get("/channels/123/messages").json(), json({{"message", "Unknown Channel"}, {"code", 10003}}));
  EXPECT_EQ(get("/guilds/123/channels").json(), json({{"message", "Unknown Guild"}, {"code", 10004}}));
  for (const char* query : {"?limit=101", "?limit=0", "?limit=x", "?before=abc"}) {
    HttpResponse bad = get("/channels/" + channel + "/messages" + query);
    EXPECT_EQ(bad.status, 400) << query;
    EXPECT_EQ(bad.json()["code"], 50035) << query;
  }
}

TEST_F(DiscordTest, DeletingAMessageRemovesItOnce) {
  const std::string channel = first_text_channel();
  const std::string id = get("/channels/" + channel + "/messages?limit=1").json()[0]["id"];
  now_->store(now_->load() + 1);
  HttpResponse res = http_->del(kBase + "/channels/" + channel + "/messages/" + id, kBot);
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(res.body, "");
  EXPECT_NE(get("/channels/" + channel + "/messages?limit=1").json()[0]["id"], id);
  now_->store(now_->load() + 1);
  HttpResponse again = http_->del(kBase + "/channels/" + channel + "/messages/" + id, kBot);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.json(), json({{"message", "Unknown Message"}, {"code", 10008}}));
  bool marked = false;
  for (const auto& m : http_->get("/__sandbox/discord/messages").json())
    marked = marked || (m["id"] == id && m["deleted"]);
  EXPECT_TRUE(marked);
}

TEST_F(DiscordTest, EachRouteHasABucketWithRetryAfter) {
  const std::string channel = first_text_channel();
  const std::string path = kBase + "/channels/" + channel + "/messages?limit=1";
  now_->store(now_->load() + 10);
  for (int i = 0; i < 5; ++i) {
    HttpResponse res = http_->get(path, kBot);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("x-ratelimit-limit"), "5");
    EXPECT_EQ(res.header("x-ratelimit-remaining"), std::to_string(4 - i));
    EXPECT_FALSE(res.header("x-ratelimit-reset-after").empty());
    EXPECT_FALSE(res.header("x-ratelimit-bucket").empty());
  }
  now_->store(now_->load() + 0.25);
  HttpResponse limited = http_->get(path, kBot);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.json()["message"], "You are being rate limited.");
  EXPECT_DOUBLE_EQ(limited.json()["retry_after"].get<double>(), 0.75);
  EXPECT_EQ(limited.json()["global"], false);
  EXPECT_EQ(limited.header("retry-after"), "1");
  EXPECT_EQ(http_->get(kBase + "/users/@me", kBot).status, 200) << "another route has its own bucket";
  now_->store(now_->load() + 0.75);
  EXPECT_EQ(http_->get(path, kBot).status, 200);
}

}  // namespace
}  // namespace tidora::sandbox::testing
