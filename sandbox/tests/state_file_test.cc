// The state file over real HTTP: what one sandbox changed, a sandbox started again on the same
// file still has (items, tokens, Discord deletions); a file it cannot use is left alone and the
// seed is served; a reset is saved as the seed.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "http_client.h"

namespace tidora::sandbox::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kBasic = "Authorization: Basic dGlkb3JhLXNhbmRib3g6";  // "tidora-sandbox:"
constexpr const char* kBot = "Authorization: Bot sandbox-discord-bot-token";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class StateFileTest : public SandboxTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sandbox-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ / "sandbox-state.json";
  }
  void TearDown() override {
    SandboxTest::TearDown();
    fs::remove_all(dir_);
  }
  Options options(int items = 200) const {
    Options o;
    o.items = items;
    o.state_file = file_.string();
    return o;
  }
  void restart(Options o) {
    sandbox_->stop();
    start(std::move(o));
  }
  // The saver writes on its own thread; a change reaches the file within a debounce.
  bool file_comes_to(bool contains, const std::string& text) const {
    for (int i = 0; i < 300; ++i) {
      if ((read_text(file_).find(text) != std::string::npos) == contains) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  json first_live(const char* kind) const {
    for (const auto& i : items()) {
      if (!i["deleted"].get<bool>() && i["kind"] == kind && (i["kind"] == "t1" || i["is_self"])) return i;
    }
    return nullptr;
  }
  HttpResponse refresh(const std::string& token) const {
    return http_->post_form("/api/v1/access_token", {{"grant_type", "refresh_token"}, {"refresh_token", token}},
                            {kBasic});
  }
  HttpResponse edit(const std::string& access, const std::string& thing, const std::string& text) const {
    return http_->post_form("/api/editusertext", {{"thing_id", thing}, {"text", text}, {"api_type", "json"}},
                            api(access));
  }
  HttpResponse del(const std::string& access, const std::string& thing) const {
    return http_->post_form("/api/del", {{"id", thing}}, api(access));
  }
  json seed_items(Options o) {
    o.state_file.clear();
    start(std::move(o));
    json seed = items();
    sandbox_->stop();
    return seed;
  }

  fs::path dir_, file_;
};

TEST_F(StateFileTest, ARestartedSandboxKeepsEditsDeletionsAndTokens) {
  start(options());
  const Tokens tokens = sign_in();
  const json comment = first_live("t1"), post = first_live("t3");
  ASSERT_EQ(edit(tokens.access, comment["name"], "Replaced by Tidora.").status, 200);
  ASSERT_EQ(del(tokens.access, comment["name"]).status, 200);
  ASSERT_EQ(edit(tokens.access, post["name"], "Post text replaced.").status, 200);
  const json message = http_->get("/__sandbox/discord/messages").json()[0];
  ASSERT_EQ(http_
                ->del("/discord/api/v10/channels/" + message["channel_id"].get<std::string>() + "/messages/" +
                          message["id"].get<std::string>(),
                      {kBot})
                .status,
            204);
  // Saved while serving, not only at stop: a crash after the debounce loses nothing.
  ASSERT_TRUE(file_comes_to(true, "Post text replaced."));
  const json before = items();

  restart(options());
  EXPECT_EQ(items(), before);
  const json edited = item(comment["name"]);
  EXPECT_EQ(edited["body"], "Replaced by Tidora.");
  EXPECT_TRUE(edited["deleted"].get<bool>());
  EXPECT_EQ(item(post["name"])["edited"], kStart);
  EXPECT_TRUE(http_->get("/__sandbox/discord/messages").json()[0]["deleted"].get<bool>());
  EXPECT_EQ(http_->get("/api/v1/me", api(tokens.access)).status, 200) << "the access token lives on";
  HttpResponse refreshed = refresh(tokens.refresh);
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_EQ(http_->get("/api/v1/me", api(refreshed.json()["access_token"])).status, 200);

  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600) << "the file holds tokens";
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path(), file_) << "no temporary file is left behind";
  }

  // Revocation is kept too.
  ASSERT_EQ(http_->post_form("/api/v1/revoke_token", {{"token", tokens.refresh}}, {kBasic}).status, 200);
  restart(options());
  EXPECT_EQ(refresh(tokens.refresh).status, 400);
  EXPECT_EQ(http_->get("/api/v1/me", api(tokens.access)).status, 401);
}

TEST_F(StateFileTest, AFileOfOtherOptionsOrGarbageIsLeftAloneAndTheSeedIsServed) {
  const json seed = seed_items(options());
  auto saved_by = [&](Options o) {
    fs::remove(file_);
    start(o);
    const Tokens tokens = sign_in();
    json first = first_live("t1");
    EXPECT_EQ(edit(tokens.access, first["name"], "changed").status, 200);
    sandbox_->stop();
    return read_text(file_);
  };
  Options other_seed = options(), other_user = options(), other_end = options();
  other_seed.seed = 2;
  other_user.user = "someone_else";
  other_end.history_end_utc = 1799971200 - 86400;
  json unknown_item = json::parse(saved_by(options()));
  unknown_item["own"][0]["name"] = "t1_zzzzzzzz";
  struct Case {
    const char* what;
    std::string contents;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"garbage", "{\"format\": \"tidora-reddit-s", "not JSON"},
      {"another program's JSON", "{\"format\": 3, \"seed\": \"one\"}", "not a sandbox state file"},
      {"another seed", saved_by(other_seed), "another seed"},
      {"another item count", saved_by(options(150)), "another item count"},
      {"another user", saved_by(other_user), "another user"},
      {"another history end", saved_by(other_end), "another history end"},
      {"an item the seed lacks", unknown_item.dump(), "an item this seed does not have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(file_, c.contents);
    ::testing::internal::CaptureStderr();
    start(options());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(items(), seed);
    sandbox_->stop();
    EXPECT_EQ(read_text(file_), c.contents) << "a file not taken is not overwritten without a change";
  }

  // A missing file is a first start, not worth a word.
  fs::remove(file_);
  ::testing::internal::CaptureStderr();
  start(options());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(items(), seed);
}

TEST_F(StateFileTest, AResetIsSavedAsTheSeed) {
  const json seed = seed_items(options());
  start(options());
  const Tokens tokens = sign_in();
  ASSERT_EQ(edit(tokens.access, first_live("t1")["name"], "Replaced before the reset.").status, 200);
  ASSERT_TRUE(file_comes_to(true, "Replaced before the reset."));

  ASSERT_EQ(http_->post("/__sandbox/reset", "", "application/json").status, 200);
  ASSERT_TRUE(file_comes_to(false, "Replaced before the reset."));
  EXPECT_EQ(read_text(file_).find(tokens.refresh), std::string::npos) << "the reset forgets the tokens";
  restart(options());
  EXPECT_EQ(items(), seed);
  EXPECT_EQ(refresh(tokens.refresh).status, 400);
}

// The demo's sandbox dies with the service, which is killed at once after the last answer a
// quitting page waited for: what it answered must be in the file when the answer arrives, with no
// debounce left to run.
TEST_F(StateFileTest, SavingBeforeAnsweringPutsEachAnsweredChangeInTheFileFirst) {
  Options o = options();
  o.save_before_answering = true;
  start(o);
  const Tokens tokens = sign_in();
  const auto saved_entry = [&](const std::string& name) {
    const json state = json::parse(read_text(file_), nullptr, false);
    if (!state.is_object()) return json::object();  // not written yet
    for (const auto& entry : state.value("own", json::array())) {
      if (entry.value("name", "") == name) return entry;
    }
    return json::object();
  };
  int checked = 0;
  for (const auto& i : items()) {
    if (i["deleted"].get<bool>() || i["kind"] != "t1" || checked == 5) continue;
    const std::string name = i["name"], text = "Replaced, then saved, then answered " + std::to_string(checked);
    ASSERT_EQ(edit(tokens.access, name, text).status, 200);
    EXPECT_EQ(saved_entry(name).value("body", ""), text) << "the edit of " << name << " is in the file with its answer";
    ASSERT_EQ(del(tokens.access, name).status, 200);
    EXPECT_EQ(saved_entry(name).value("deleted", false), true)
        << "the delete of " << name << " is in the file with its answer";
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

}  // namespace
}  // namespace tidora::sandbox::testing
