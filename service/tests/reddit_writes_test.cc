// Edits and deletes as Reddit counts and answers them: text limits in characters (a comment's and
// a self post's), and writes whose answer never came, read back before anything is decided.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>

#include "tests/reddit_fixture.h"

namespace tidora::service::testing {
namespace {

class RedditWritesTest : public RedditFixture {
 protected:
  // The first live, editable item of `kind` (t1 or t3 self post).
  nlohmann::json editable(const std::string& kind) {
    return sandbox_item(
        [&](const nlohmann::json& item) {
          return item["kind"] == kind && !item.value("deleted", false) && !item.value("locked", false) &&
                 !item.value("archived", false) && (kind != "t3" || item.value("is_self", false));
        },
        "editable " + kind);
  }
  std::string text_of(const std::string& name) {
    auto item = sandbox_item_named(name);
    return item.value(item["kind"] == "t1" ? "body" : "selftext", "");
  }
};

std::string repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST_F(RedditWritesTest, TextLimitsAreCharactersAndDifferForCommentsAndPosts) {
  start(roomy());
  sign_in();
  const std::string comment = editable("t1")["name"], post = editable("t3")["name"];
  struct Case {
    const char* what;
    std::string thing, text;
    int status;
  };
  std::vector<Case> cases = {
      {"4,000 Japanese characters (12,000 bytes) in a comment", comment, repeat("日", 4000), 200},
      {"10,000 characters in a comment", comment, repeat("é", 10000), 200},
      {"10,001 characters in a comment", comment, std::string(10001, 'x'), 400},
      {"30,000 characters in a self post", post, repeat("ü", 30000), 200},
      {"40,001 characters in a self post", post, std::string(40001, 'x'), 400},
  };
  for (const auto& c : cases) {
    int edits = count_requests("/api/editusertext");
    auto a = service_->post_json("/api/reddit/edit", {{"thingId", c.thing}, {"text", c.text}});
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text.substr(0, 300);
    if (c.status == 200) {
      EXPECT_EQ(text_of(c.thing), c.text) << c.what;
    } else {
      EXPECT_EQ(count_requests("/api/editusertext"), edits) << c.what << ": nothing is sent that Reddit refuses";
      EXPECT_NE(
          a.body.value("error", "").find(c.thing.rfind("t3_", 0) == 0 ? "40,000 characters" : "10,000 characters"),
          std::string::npos)
          << a.text;
    }
  }
}

// Reddit answering later than the service waits (the sandbox's delay): the write is read back, and
// sent again only when Reddit does not hold it; when Reddit cannot be read either, the answer says
// the outcome is unknown and names the item, never "could not be reached" for a write that was done.
TEST_F(RedditWritesTest, AWriteThatTimesOutIsReadBackBeforeAnythingIsDecided) {
  start(roomy(), {{"TIDORA_REDDIT_TIMEOUT_MS", "1500"}});
  sign_in();
  const std::string comment = editable("t1")["name"];
  auto delay = [&](int ms) { ASSERT_EQ(sandbox_post("/__sandbox/faults", {{"delayMs", ms}}).status, 200); };
  // Sends `write` while Reddit is slow; Reddit recovers while the service still waits.
  auto slow_then_fine = [&](const std::function<Answer()>& write) {
    delay(3000);
    Answer answer;
    std::thread sender([&] { answer = write(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    delay(0);
    sender.join();
    return answer;
  };

  auto edit = slow_then_fine([&] {
    return service_->post_json("/api/reddit/edit", {{"thingId", comment}, {"text", "Edited once."}});
  });
  EXPECT_EQ(edit.status, 200) << edit.text;
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the late first edit lands too
  EXPECT_EQ(text_of(comment), "Edited once.");
  EXPECT_LE(count_requests("/api/editusertext"), 2) << "sent once, and once more after reading it back";

  delay(3000);
  auto unknown = service_->post_json("/api/reddit/edit", {{"thingId", comment}, {"text", "Edited twice."}});
  delay(0);
  EXPECT_EQ(unknown.status, 504) << unknown.text;
  EXPECT_EQ(unknown.body.value("code", ""), "outcome_unknown");
  EXPECT_NE(unknown.body.value("error", "").find(comment), std::string::npos) << unknown.text;
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  auto del = slow_then_fine([&] { return service_->post_json("/api/reddit/delete", {{"thingId", comment}}); });
  EXPECT_EQ(del.status, 200) << del.text;
  EXPECT_TRUE(sandbox_item_named(comment).value("deleted", false));
}

}  // namespace
}  // namespace tidora::service::testing
