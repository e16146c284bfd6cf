// The setting that lets the machine sleep during runs: only an explicit false turns keeping awake off.
#include "keep_awake_setting.h"

#include <gtest/gtest.h>

#include "processes.h"

namespace tidora::shell {
namespace {

TEST(KeepAwakeSetting, OnlyAnExplicitFalseTurnsItOff) {
  struct Case {
    const char* settings;
    bool awake;
  } cases[] = {
      {R"({"keepAwakeDuringRuns": false, "redditClientId": "x"})", false},
      {R"({"keepAwakeDuringRuns": true})", true},
      {R"({"redditClientId": "x"})", true},
      {R"({"keepAwakeDuringRuns": "false"})", true},
      {R"({"keepAwakeDuringRuns": 0})", true},
      {"[false]", true},
      {"not json", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_awake_in_settings(c.settings), c.awake) << c.settings;

  testing::TempDir dir;
  EXPECT_TRUE(keep_awake_during_runs(dir.path())) << "no settings.json";
  testing::write_text(dir.path() / "settings.json", R"({"keepAwakeDuringRuns": false})");
  EXPECT_FALSE(keep_awake_during_runs(dir.path()));
}

}  // namespace
}  // namespace tidora::shell
