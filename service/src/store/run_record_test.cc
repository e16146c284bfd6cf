/*
 * Runs whole request bodies through `parse_run_record` and checks what is kept and which message a
 * bad body gets. Bodies start from the `sample_run` fixture and are then spoilt in one place, as
 * text where the damage could not be expressed as a JSON value, so that a failure can be traced to
 * that change.
 */
#include "store/run_record.h"

#include <gtest/gtest.h>

#include "tests/run_fixtures.h"

namespace tidora::service::store {
namespace {

using tidora::service::testing::sample_run;

TEST(RunRecordTest, KeepsEachElementAsSentAndRejectsAnythingThatIsNotJson) {
  std::string body = sample_run("job-1", 2).dump(2);  // pretty-printed: slices keep the layout
  auto r = parse_run_record(body);
  ASSERT_TRUE(r.is_ok()) << r.status().message();
  ASSERT_EQ(r->copies.size(), 2u);
  // Compared as parsed values, since the kept text still has the line breaks and indents of the
  // pretty-printed body.
  EXPECT_EQ(nlohmann::json::parse(r->copies[1].json), sample_run("job-1", 2)["archiveRecords"][1]);
  EXPECT_EQ(r->items[0].id, "t1_item0");
  EXPECT_EQ(r->logs.size(), 4u);

  struct Case {
    const char* what;
    std::string body;
    const char* message;
  };
  std::string good = sample_run("job-1", 1).dump();
  std::string tail = good.substr(1);  // everything after the opening brace
  // Three cases put a broken member in front of `tail`. A good member of the same name may follow,
  // yet the body must fail: being overridden does not excuse text that is not JSON.
  std::vector<Case> cases = {
      {"trailing text", good + "x", "not valid JSON"},
      {"mismatched bracket in an item", R"({"items":[{"id":"a"]}],)" + tail, "not valid JSON"},
      {"bad literal in a log", R"({"logs":[nul],)" + tail.substr(0, tail.size()), "not valid JSON"},
      {"not an object", "[1]", "must be a JSON object"},
      {"empty", "", "not valid JSON"},
      {"unterminated string", R"({"items":["abc)", "not valid JSON"},
      {"bad unknown member", R"({"extra":{"a":},)" + tail, "not valid JSON"},
  };
  for (const auto& c : cases) {
    auto bad = parse_run_record(c.body);
    ASSERT_FALSE(bad.is_ok()) << c.what;
    EXPECT_NE(bad.status().message().find(c.message), std::string::npos) << c.what << ": " << bad.status().message();
  }
}

TEST(RunRecordTest, ARepeatedMemberCountsOnceAsTheLastAndEscapedKeysAreRead) {
  auto run = sample_run("job-1", 1);
  std::string body = run.dump();
  // An earlier `items` that is not a list is overridden by the later, valid one.
  body = "{\"items\": 5, " + body.substr(1);
  EXPECT_TRUE(parse_run_record(body).is_ok());
  std::string escaped = run.dump();
  auto at = escaped.find("\"summary\"");
  escaped.replace(at, 9, "\"summ\\u0061ry\"");
  EXPECT_TRUE(parse_run_record(escaped).is_ok());
}

TEST(RunRecordTest, ALargeRunNamesItsFirstBadElement) {
  // Two elements are spoilt. `mutatedItems` is checked before `logs`, so its element must be
  // named. With over 2,000 elements several threads may do the checking, and their timing must not
  // change the answer.
  auto run = sample_run("job-big", 3000);
  run["logs"][4100]["level"] = "loud";
  run["mutatedItems"][2500].erase("id");
  auto r = parse_run_record(run.dump());
  ASSERT_FALSE(r.is_ok());
  EXPECT_NE(r.status().message().find("`mutatedItems[2500].id`"), std::string::npos) << r.status().message();
}

}  // namespace
}  // namespace tidora::service::store
