// Schedules on presets and the records of their runs over real HTTP and a real SQLite file.
#include <gtest/gtest.h>

#include "tests/service_fixture.h"

namespace tidora::service::testing {
namespace {

// Exercises the schedule endpoints, from saving a schedule on a preset to the records its runs
// leave behind. A preset has to be created first, because its id forms the schedule's path, and
// run records are accepted once that preset has a schedule. One test follows this path through to
// deleting the preset, and the other sends requests that must fail and leave the list empty. Both
// read the result back through the list of schedules.
class ScheduleApiTest : public ServiceFixture {};

// Monday at 09:00 in Berlin, starting from a Sunday. Berlin is one hour ahead of UTC in early
// March, so the first due time is 2024-03-04T08:00Z and the next is a week later, the two times
// used in the records below.
const nlohmann::json kWeekly = {{"timing",
                                 {{"repeat", {{"every", "week"}, {"weekday", 1}}},
                                  {"time", "09:00"},
                                  {"timeZone", "Europe/Berlin"},
                                  {"startsOn", "2024-03-03"}}},
                                {"accountId", "reddit-live:tidora_sample"}};

// Posts three records for two due times and expects two back, then checks what a changed schedule
// and a deleted preset do to them.
TEST_F(ScheduleApiTest, AScheduleKeepsOneRecordPerDueTimeNewestFirstAndGoesWithItsPreset) {
  auto preset = service_->post_json("/api/presets", {{"name", "Weekly"}, {"job", {{"action", "delete"}}}});
  ASSERT_EQ(preset.status, 200) << preset.text;
  const std::string id = preset.body["id"];
  const std::string base = "/api/schedules/" + id;

  auto saved = service_->post_json(base, {{"schedule", kWeekly}});
  ASSERT_EQ(saved.status, 200) << saved.text;
  EXPECT_EQ(saved.body["presetId"], id);
  EXPECT_EQ(saved.body["schedule"], kWeekly);
  EXPECT_EQ(saved.body["runs"], nlohmann::json::array());

  // A record grows from its start to its end under the same due time; another due time is another.
  const nlohmann::json started = {{"dueAt", "2024-03-04T08:00:00.000Z"}, {"state", "running"}};
  // Shares its due time with the started record, so it must take that record's place instead of
  // adding a second one.
  const nlohmann::json ended = {{"dueAt", "2024-03-04T08:00:00.000Z"}, {"state", "done"}, {"changed", 12}};
  const nlohmann::json later = {{"dueAt", "2024-03-11T08:00:00.000Z"}, {"state", "nothingMatched"}};
  for (const auto& record : {started, ended, later}) {
    auto kept = service_->post_json(base + "/runs", {{"run", record}});
    ASSERT_EQ(kept.status, 200) << kept.text;
  }
  auto listed = service_->get("/api/schedules");
  ASSERT_EQ(listed.status, 200) << listed.text;
  ASSERT_EQ(listed.body["schedules"].size(), 1u);
  // The braces make a json array, since the elements are objects and not key and value pairs.
  // Comparing whole records shows that the running state is gone and the changed count of 12 was
  // kept.
  EXPECT_EQ(listed.body["schedules"][0]["runs"], (nlohmann::json{later, ended}));

  // Changing the schedule keeps its records; deleting the preset takes both.
  auto changed = kWeekly;
  changed["limit"] = 40;
  // The answer to saving over an existing schedule carries its records too, so no extra request is
  // needed to see that both remain.
  ASSERT_EQ(service_->post_json(base, {{"schedule", changed}}).body["runs"].size(), 2u);
  ASSERT_EQ(service_->post_json("/api/presets/" + id + "/delete", nlohmann::json::object()).status, 200);
  EXPECT_EQ(service_->get("/api/schedules").body["schedules"], nlohmann::json::array());
}

// The preset here never gets a schedule. The third case depends on that, and so does the empty
// list expected at the end, so a row that saves one successfully would break both.
TEST_F(ScheduleApiTest, BadRequestsGetAClearErrorAndChangeNothing) {
  auto preset = service_->post_json("/api/presets", {{"name", "Weekly"}, {"job", {{"action", "delete"}}}});
  const std::string base = "/api/schedules/" + preset.body["id"].get<std::string>();
  struct Case {
    std::string path;
    nlohmann::json body;
    int status;
    std::string error;
  };
  // Each row has a single fault. The record without a due time gets 400 although the preset has no
  // schedule either, so that fault is reported first. The background path looks like a preset id
  // but is answered as a setting, with 400 and not 404.
  const Case cases[] = {
      {base, {{"schedule", "weekly"}}, 400, "Send the schedule as a JSON object in `schedule`."},
      {"/api/schedules/preset-999", {{"schedule", kWeekly}}, 404, "That preset no longer exists."},
      {base + "/runs", {{"run", {{"dueAt", "2024-03-04T08:00:00.000Z"}}}}, 404, "That preset has no schedule."},
      {base + "/runs", {{"run", {{"state", "done"}}}}, 400, "The run's record needs the due time it handled (dueAt)."},
      {"/api/schedules/background",
       {{"enabled", "yes"}},
       400,
       "Say whether the background start is on (`enabled`: true or false)."},
  };
  for (const auto& c : cases) {
    auto answer = service_->post_json(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.path << ": " << answer.text;
    EXPECT_EQ(answer.body["error"], c.error) << c.path;
  }
  EXPECT_EQ(service_->get("/api/schedules").body["schedules"], nlohmann::json::array());
}

}  // namespace
}  // namespace tidora::service::testing
