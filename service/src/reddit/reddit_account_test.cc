// Writes whose answer never came: the account reads the item back (/api/info) and decides from
// what Reddit holds, over scripted answers.
#include "reddit/reddit_account.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace tidora::service::reddit {
namespace {

using nlohmann::json;
using testing::FakeClock;
using testing::ScriptedHttp;

// Builds the /api/info answer that read_back parses: a Listing with one child. The kind stays t1
// because read_back matches on data.name and does not look at the kind.
std::string info(const std::string& name, const std::string& author, const std::string& body) {
  json child = {{"kind", "t1"}, {"data", {{"name", name}, {"author", author}, {"body", body}}}};
  return json{{"kind", "Listing"}, {"data", {{"children", json::array({child})}}}}.dump();
}

class ReadBackTest : public ::testing::Test {
 protected:
  // Signs in through scripted token and name answers, since edit and remove refuse with
  // kUnauthorized while no username is known. The members below are initialised before this body
  // runs, so the account can take references to them.
  ReadBackTest() {
    account_ = std::make_unique<RedditAccount>(testing::scripted_reddit_options(), http_, clock_, *store_);
    http_.on("/api/v1/access_token", 200,
             R"({"access_token":"a","token_type":"bearer","expires_in":3600,"scope":"*","refresh_token":"r"})");
    http_.on("/api/v1/me", 200, R"({"name":"someone"})");
    EXPECT_TRUE(account_->complete_sign_in("code").is_ok());
  }
  FakeClock clock_;
  ScriptedHttp http_;
  std::unique_ptr<secrets::SecretStore> store_ = secrets::make_memory_store();
  std::unique_ptr<RedditAccount> account_;
};

TEST_F(ReadBackTest, AnUnansweredWriteIsDecidedByWhatRedditHolds) {
  struct Case {
    const char* what;
    bool remove;
    std::vector<std::string> info;  // successive read-back answers; "" for one that fails too
    // Counts the write itself plus its re-sends. With the old text still in place, the first send
    // goes unanswered and the second gets the 200, so the case expects 2.
    int sends;                      // writes sent in all
    bool ok;
  };
  const std::string done = info("t1_abc", "someone", "new text");
  const std::string before = info("t1_abc", "someone", "old text");
  const std::string gone = info("t1_abc", "[deleted]", "[deleted]");
  std::vector<Case> cases = {
      {"edit applied", false, {done}, 1, true},
      {"edit not applied, sent again", false, {before}, 2, true},
      {"edit unknown", false, {""}, 1, false},
      {"delete applied", true, {gone}, 1, true},
      {"delete not applied, sent again", true, {before}, 2, true},
      {"delete unknown", true, {""}, 1, false},
  };
  for (const auto& c : cases) {
    const std::string path = c.remove ? "/api/del" : "/api/editusertext";
    const int sent_before = http_.count(path);
    // Queued ahead of the 200 for the same path, so the first send is the one left without an
    // answer.
    http_.no_answer(path);
    for (const auto& answer : c.info) {
      if (answer.empty()) {
        // Two failures are needed for one failed read-back: read_back lets the client retry once,
        // which makes two attempts.
        http_.no_answer("/api/info", false);
        http_.no_answer("/api/info", false);
      } else {
        http_.on("/api/info", 200, answer);
      }
    }
    // A write sent again gets an answer.
    http_.on(path, 200, c.remove ? "{}" : R"({"json":{"errors":[]}})");
    auto result = c.remove ? account_->remove("t1_abc") : account_->edit("t1_abc", "new text");
    EXPECT_EQ(result.is_ok(), c.ok) << c.what << ": " << result.status().message();
    EXPECT_EQ(http_.count(path) - sent_before, c.sends) << c.what;
    if (!c.ok) {
      // An unknown outcome has to name the item, so that a person can look it up.
      EXPECT_EQ(result.status().kind(), ErrorKind::kNoAnswer) << c.what;
      EXPECT_NE(result.status().message().find("t1_abc"), std::string::npos) << result.status().message();
      EXPECT_NE(result.status().message().find("not known whether"), std::string::npos) << result.status().message();
    }
    // Cases that send once leave the 200 for the write unused, and it must not answer the first
    // send of the next case.
    http_.clear();
  }
}

}  // namespace
}  // namespace tidora::service::reddit
