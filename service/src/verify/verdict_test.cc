// The verdict on a changed item, from what /api/info answers: a table of the cases Reddit shows.
#include "verify/verdict.h"

#include <gtest/gtest.h>

namespace tidora::service::verify {
namespace {

using nlohmann::json;

// One child in the shape judge reads. The prefix of `name` picks the text member just as judge
// does, so "t3_p" gets "selftext" and "t1_a" gets "body"; judge never looks at `kind`.
json child(const std::string& name, const std::string& author, const std::string& text) {
  const bool post = name.rfind("t3_", 0) == 0;
  return {{"kind", post ? "t3" : "t1"},
          {"data", {{"name", name}, {"author", author}, {post ? "selftext" : "body", text}}}};
}

// Someone else's thing with one trace member as Reddit shows it to the person.
json traced(const std::string& name, const char* member, const json& value) {
  // The first two characters of the fullname are the kind, "t3" for "t3_x". `value` is passed as
  // JSON so that null, false and true stay apart, which is what decides a vote.
  return {{"kind", name.substr(0, 2)}, {"data", {{"name", name}, {"author", "someone"}, {member, value}}}};
}

// Each row of the table goes through judge alone, then a last call with two expectations checks
// the order of the answers.
TEST(Verdict, JudgesEachChangeByWhatRedditShows) {
  struct Case {
    const char* what;
    // The rows fill this by position: item_id, gone, text, original, trace. A member added or
    // moved in Expectation shifts the meaning of every row.
    Expectation expect;
    json children;
    Verdict verdict;
  };
  // One row shows this with a space before and a newline after it and still expects kReplaced,
  // which holds the trimming in place.
  const std::string text = "Removed by Tidora.";
  const std::vector<Case> cases = {
      {"deleted and left out", {"t1_a", true, {}, {}, ""}, json::array(), Verdict::kGone},
      {"deleted, shown as [deleted]",
       {"t1_a", true, {}, {}, ""},
       {child("t1_a", "[deleted]", "[deleted]")},
       Verdict::kGone},
      {"deleted but still listed", {"t1_a", true, {}, {}, ""}, {child("t1_a", "me", text)}, Verdict::kVisible},
      {"replaced, with the text written",
       {"t1_a", false, text, {}, ""},
       {child("t1_a", "me", " " + text + "\n")},
       Verdict::kReplaced},
      {"replaced, another text shown",
       {"t1_a", false, text, {}, ""},
       {child("t1_a", "me", "my old words")},
       Verdict::kUnchanged},
      {"a self post's text", {"t3_p", false, text, {}, ""}, {child("t3_p", "me", text)}, Verdict::kReplaced},
      {"replaced, written text unknown, original gone",
       {"t1_a", false, {}, "old", ""},
       {child("t1_a", "me", "new")},
       Verdict::kReplaced},
      {"replaced, written text unknown, original shown",
       {"t1_a", false, {}, "old", ""},
       {child("t1_a", "me", "old")},
       Verdict::kUnchanged},
      {"replaced, since deleted",
       {"t1_a", false, text, {}, ""},
       {child("t1_a", "[deleted]", "[deleted]")},
       Verdict::kGone},
      {"another item answered", {"t1_a", true, {}, {}, ""}, {child("t1_b", "me", text)}, Verdict::kGone},
      // An undone trace: the thing stays, only the trace on it must be gone.
      {"a cleared vote", {"t3_x", true, {}, {}, "vote"}, {traced("t3_x", "likes", nullptr)}, Verdict::kGone},
      {"a vote still there", {"t3_x", true, {}, {}, "vote"}, {traced("t3_x", "likes", false)}, Verdict::kVisible},
      {"unsaved", {"t1_s", true, {}, {}, "saved"}, {traced("t1_s", "saved", false)}, Verdict::kGone},
      {"still saved", {"t1_s", true, {}, {}, "saved"}, {traced("t1_s", "saved", true)}, Verdict::kVisible},
      {"still hidden", {"t3_h", true, {}, {}, "hidden"}, {traced("t3_h", "hidden", true)}, Verdict::kVisible},
      {"a traced thing Reddit no longer shows", {"t3_h", true, {}, {}, "hidden"}, json::array(), Verdict::kGone},
  };
  for (const auto& c : cases) {
    auto verdicts = judge({c.expect}, c.children);
    // Stops the test here on a wrong count, since the next line reads verdicts[0].
    ASSERT_EQ(verdicts.size(), 1u) << c.what;
    // Compares words rather than enum values, so a failure prints "gone" or "visible". One side is
    // a std::string so that the characters are compared, not two pointers.
    EXPECT_EQ(verdict_word(verdicts[0]), std::string(verdict_word(c.verdict))) << c.what;
  }
  // Several at once keep their order.
  auto two = judge({{"t1_a", true, {}, {}, ""}, {"t1_b", true, {}, {}, ""}}, json::array({child("t1_b", "me", "x")}));
  // t1_a is missing from the answer and so gone, t1_b is listed and so visible: the verdicts
  // follow the order of the expectations, not that of the children.
  EXPECT_EQ(two, (std::vector<Verdict>{Verdict::kGone, Verdict::kVisible}));
}

}  // namespace
}  // namespace tidora::service::verify
